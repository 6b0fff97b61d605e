#pragma once

#include "Events.h"

#include <QWidget>
#include <functional>

class TComponent;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
enum class TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window with the handler members a window of this program hooks.
// Subclasses build their layout between BeginLayout() and EndLayout(); EndLayout()
// calls Loaded() of every owned component and then raises OnCreate.
class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition value) { FPosition = value; }

    // The window's name as the settings store and the layout know it.
    QString Name() const { return objectName(); }

    bool IsLoading() const { return FLoading; }
    // The components this window owns, in creation order.
    QList<TComponent*> Components() const;

    // Runs the close query and close handlers as a user's close would, also on a hidden
    // window (whose final close must still free it and store its settings); true when it closed.
    bool Close();

    // The action taken when OnClose leaves it unchanged.
    TCloseAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TCloseAction value) { FDefaultCloseAction = value; }

protected:
    void BeginLayout();
    // Raises OnDestroy once. A subclass whose handlers use its own members calls it from
    // its destructor, while those members still exist; ~TForm raises it otherwise.
    void RaiseDestroy();
    void EndLayout();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FreeComponents();

    bool FLoading = false;
    bool FDestroyRaised = false;
    TPosition FPosition = TPosition::poDesigned;
    TCloseAction FDefaultCloseAction = TCloseAction::caHide;
};
