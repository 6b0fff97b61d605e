#include "WmiQuery.h"

#include <algorithm>

std::optional<QString> TWmiObject::Value(const QString& name) const
{
    for (const TWmiProperty& p : Props)
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0)
            return p.Value;
    return std::nullopt;
}

QString WqlEscape(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

QString WmiObjectText(const TWmiObject& object, const QStringList& selected)
{
    const bool all = selected.isEmpty() || selected.contains(QStringLiteral("*"));
    QList<TWmiProperty> props;
    for (const TWmiProperty& p : object.Props)
        if (all || selected.contains(p.Name, Qt::CaseInsensitive))
            props.append(p);
    std::sort(props.begin(), props.end(), [](const TWmiProperty& a, const TWmiProperty& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    QString text = QStringLiteral("\ninstance of %1\n{\n").arg(object.Class);
    for (const TWmiProperty& p : props) {
        const QString value = p.Quoted ? u'"' + WqlEscape(p.Value) + u'"' : p.Value;
        text += QStringLiteral("\t%1 = %2;\n").arg(p.Name, value);
    }
    return text + QStringLiteral("};\n");
}

bool WqlLike(const QString& text, const QString& pattern)
{
    // Greedy match with one point to come back to, for the last % seen.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size()
                   && (pattern[p] == u'_' || pattern[p].toCaseFolded() == text[t].toCaseFolded())) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

namespace {

struct TToken {
    enum Kind { Word, String, Symbol, End } kind = End;
    QString text;
};

// Words, quoted strings (backslash escapes a character) and one-character symbols.
std::optional<QList<TToken>> Tokenize(const QString& query)
{
    QList<TToken> tokens;
    qsizetype i = 0;
    while (i < query.size()) {
        const QChar c = query[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'"' || c == u'\'') {
            QString value;
            ++i;
            while (i < query.size() && query[i] != c) {
                if (query[i] == u'\\' && i + 1 < query.size())
                    ++i;
                value += query[i++];
            }
            if (i >= query.size())
                return std::nullopt; // unterminated string
            ++i;
            tokens.append(TToken{TToken::String, value});
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'*') {
            const qsizetype start = i;
            while (i < query.size() && (query[i].isLetterOrNumber() || query[i] == u'_' || query[i] == u'*'))
                ++i;
            tokens.append(TToken{TToken::Word, query.mid(start, i - start)});
        } else {
            tokens.append(TToken{TToken::Symbol, QString(c)});
            ++i;
        }
    }
    tokens.append(TToken{TToken::End, QString()});
    return tokens;
}

// Reads one query; any deviation from the grammar throws TSyntax.
class TWqlReader {
public:
    struct TSyntax {};

    explicit TWqlReader(QList<TToken> tokens) : FTokens(std::move(tokens)) {}

    bool Run(const TWmiRepository& repository, QStringList& answer)
    {
        try {
            if (AcceptWord(u"ASSOCIATORS"))
                Associators(repository, answer);
            else
                Select(repository, answer);
            return true;
        } catch (const TSyntax&) {
            return false;
        }
    }

private:
    const TToken& Peek() const { return FTokens[FPos]; }
    TToken Next()
    {
        const TToken t = FTokens[FPos];
        if (t.kind != TToken::End)
            ++FPos;
        return t;
    }
    bool AcceptWord(QStringView word)
    {
        if (Peek().kind != TToken::Word || Peek().text.compare(word, Qt::CaseInsensitive) != 0)
            return false;
        ++FPos;
        return true;
    }
    bool AcceptSymbol(QChar symbol)
    {
        if (Peek().kind != TToken::Symbol || Peek().text != symbol)
            return false;
        ++FPos;
        return true;
    }
    void ExpectWord(QStringView word)
    {
        if (!AcceptWord(word))
            throw TSyntax{};
    }
    void ExpectSymbol(QChar symbol)
    {
        if (!AcceptSymbol(symbol))
            throw TSyntax{};
    }
    QString Take(TToken::Kind kind)
    {
        if (Peek().kind != kind)
            throw TSyntax{};
        return Next().text;
    }
    void ExpectEnd()
    {
        if (Peek().kind != TToken::End)
            throw TSyntax{};
    }

    void Select(const TWmiRepository& repository, QStringList& answer)
    {
        ExpectWord(u"SELECT");
        QStringList props{Take(TToken::Word)};
        while (AcceptSymbol(u','))
            props.append(Take(TToken::Word));
        ExpectWord(u"FROM");
        const QString className = Take(TToken::Word);
        const qsizetype where = AcceptWord(u"WHERE") ? FPos : -1;
        const QList<TWmiObject> objects = repository.Instances(className);
        if (where < 0) {
            ExpectEnd();
            for (const TWmiObject& o : objects)
                answer.append(WmiObjectText(o, props));
            return;
        }
        if (objects.isEmpty()) { // still read the condition, so a bad query fails alike
            TWmiObject none;
            Condition(none);
            ExpectEnd();
        }
        for (const TWmiObject& o : objects) {
            FPos = where;
            const bool match = Condition(o);
            ExpectEnd();
            if (match)
                answer.append(WmiObjectText(o, props));
        }
    }

    void Associators(const TWmiRepository& repository, QStringList& answer)
    {
        ExpectWord(u"OF");
        ExpectSymbol(u'{');
        const QString className = Take(TToken::Word);
        ExpectSymbol(u'.');
        ExpectWord(u"DeviceID");
        ExpectSymbol(u'=');
        const QString deviceId = Take(TToken::String);
        ExpectSymbol(u'}');
        ExpectWord(u"WHERE");
        ExpectWord(u"AssocClass");
        ExpectSymbol(u'=');
        const QString assocClass = Take(TToken::Word);
        ExpectEnd();
        for (const TWmiObject& o : repository.Associators(className, deviceId, assocClass))
            answer.append(WmiObjectText(o));
    }

    bool Condition(const TWmiObject& o)
    {
        bool result = Term(o);
        while (AcceptWord(u"OR"))
            result = Term(o) || result;
        return result;
    }
    bool Term(const TWmiObject& o)
    {
        bool result = Factor(o);
        while (AcceptWord(u"AND"))
            result = Factor(o) && result;
        return result;
    }
    bool Factor(const TWmiObject& o)
    {
        if (AcceptWord(u"NOT"))
            return !Factor(o);
        if (AcceptSymbol(u'(')) {
            const bool result = Condition(o);
            ExpectSymbol(u')');
            return result;
        }
        const std::optional<QString> value = o.Value(Take(TToken::Word));
        if (AcceptWord(u"LIKE")) {
            const QString pattern = Take(TToken::String);
            return value && WqlLike(*value, pattern);
        }
        ExpectSymbol(u'=');
        const QString operand = Peek().kind == TToken::String ? Take(TToken::String) : Take(TToken::Word);
        return value && value->compare(operand, Qt::CaseInsensitive) == 0;
    }

    QList<TToken> FTokens;
    qsizetype FPos = 0;
};

TWmiQuerySource& QuerySource()
{
    static TWmiQuerySource source;
    return source;
}

} // namespace

std::optional<QStringList> RunWql(const QString& query, const TWmiRepository& repository)
{
    std::optional<QList<TToken>> tokens = Tokenize(query);
    if (!tokens)
        return std::nullopt;
    QStringList answer;
    if (!TWqlReader(std::move(*tokens)).Run(repository, answer))
        return std::nullopt;
    return answer;
}

void SetWmiQuerySource(TWmiQuerySource source)
{
    QuerySource() = std::move(source);
}

std::optional<QStringList> WmiExecQuery(const QString& query)
{
    if (QuerySource())
        return QuerySource()(query);
    const std::unique_ptr<TWmiRepository> system = SystemWmiRepository();
    return system ? RunWql(query, *system) : std::nullopt;
}

QString WmiPortCaptionMark()
{
#ifdef Q_OS_WIN
    return QStringLiteral("(COM");
#else
    return QStringLiteral("(/dev/");
#endif
}

std::unique_ptr<TWmiRepository> SystemWmiRepository()
{
    return nullptr;
}
