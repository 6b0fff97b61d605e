/*
 * Runs the update check on a thread of its own. StartUpdateCheckThread creates a
 * TUpdateCheckThread that frees itself; its Execute calls CheckForUpdateThreadProc. That function
 * asks TWebUpdate about the control file and posts the findings to the target window with
 * WM_UPDATE_CHECKED.
 */
#include "UpdateCheck.h"

#include "TThread.h"
#include "WebUpdate.h"

#include <memory>

namespace {
class TUpdateCheckThread : public TThread {
public:
    TUpdateCheckThread(QString url, QString logFileName, TMessageTarget target)
        : TThread(true), FUrl(std::move(url)), FLogFileName(std::move(logFileName)), FTarget(std::move(target))
    {
        FreeOnTerminate = true;
    }

protected:
    void Execute() override { CheckForUpdateThreadProc(FUrl, FLogFileName, FTarget); }

private:
    QString FUrl;
    QString FLogFileName;
    TMessageTarget FTarget;
};
} // namespace

void CheckForUpdateThreadProc(const QString& url, const QString& logFileName, const TMessageTarget& target,
                              int deadlineMs)
{
    TWebUpdate update;
    update.LogFileName = logFileName;
    update.URL = url;
    update.DeadlineMs = deadlineMs;
    // A shared pointer keeps the result alive for as long as the posted message holds it, after
    // this function has returned.
    auto result = std::make_shared<TUpdateCheckResult>();
    result->UpdateAvailable = update.NewVersionAvailable();
    result->NewVersionText = update.NewVersionInfo();
    result->Error = update.LastError();
    PostMessage(target, WM_UPDATE_CHECKED, 0, 0, result);
}

void StartUpdateCheckThread(const QString& url, const QString& logFileName, const TMessageTarget& target)
{
    (new TUpdateCheckThread(url, logFileName, target))->Start();
}
