/*
 * Tests the form lifecycle. Components made between BeginLayout and EndLayout get Loaded while
 * still loading, before OnCreate, and they are freed after OnDestroy. Close follows the answer
 * from OnCloseQuery and the action chosen in OnClose.
 */
#include "TComponent.h"
#include "TForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <gtest/gtest.h>

#include <vector>

namespace {

class TProbe : public TComponent {
public:
    TProbe(QObject* owner, std::vector<QString>* log) : TComponent(owner), FLog(log) {}
    ~TProbe() override { FLog->push_back(QStringLiteral("component freed")); }
    void Loaded() override
    {
        // Records whether csLoading is still set during Loaded, which tells a layout load apart
        // from a plain one.
        FLog->push_back(HasState(csLoading) ? QStringLiteral("loaded from layout") : QStringLiteral("loaded"));
        TComponent::Loaded();
    }

private:
    std::vector<QString>* FLog;
};

class TProbeForm : public TForm {
public:
    explicit TProbeForm(std::vector<QString>* log)
    {
        BeginLayout();
        new TProbe(this, log);
        // OnCreate is set before EndLayout, and the log shows that it runs after the components'
        // Loaded.
        OnCreate = [log](TObject*) { log->push_back(QStringLiteral("create")); };
        EndLayout();
        // OnDestroy is set only after the layout ends, so it is in place by the time the form is
        // deleted.
        OnDestroy = [log](TObject*) { log->push_back(QStringLiteral("destroy")); };
    }
};

} // namespace

TEST(Form, LoadsComponentsBeforeCreateAndFreesThemAfterDestroy)
{
    std::vector<QString> log;
    // The plain delete alone must log destroy before the component is freed.
    delete new TProbeForm(&log);
    const std::vector<QString> expected{QStringLiteral("loaded from layout"), QStringLiteral("create"),
                                        QStringLiteral("destroy"), QStringLiteral("component freed")};
    EXPECT_EQ(log, expected);
}

TEST(Form, CloseQueryCanRefuseAndCloseActionDecides)
{
    struct Case {
        bool canClose;
        TCloseAction action;
        bool closed;
        bool freed;
    };
    const Case cases[] = {
        {false, TCloseAction::caHide, false, false},
        {true, TCloseAction::caNone, false, false},
        {true, TCloseAction::caHide, true, false},
        {true, TCloseAction::caFree, true, true},
    };
    for (const Case& c : cases) {
        auto* form = new TForm;
        QPointer<TForm> watch(form);
        // When CanClose is false, Close returns false and the form stays, whatever action OnClose
        // would set.
        form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = c.canClose; };
        form->OnClose = [&](TObject*, TCloseAction& Action) { Action = c.action; };
        form->show();
        EXPECT_EQ(form->Close(), c.closed);
        // caFree frees the form through a deferred delete, so posted deletions must run before
        // watch is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(watch.isNull(), c.freed);
        // Deletes any form that is still alive. For a freed form data() is null, and deleting null
        // does nothing.
        delete watch.data();
    }
}
