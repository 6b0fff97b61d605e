/*
 * Runs a window's lifecycle handlers. EndLayout calls Loaded on each directly owned component
 * before raising OnCreate. OnShow and OnHide fire only for show and hide events that did not come
 * from the window system. A close runs OnCloseQuery, then OnClose, and turns the chosen action
 * into accepting, ignoring, deferred deletion or minimizing. Destruction raises OnDestroy at most
 * once, then deletes the components newest first.
 */
#include "TForm.h"

#include "TComponent.h"

#include <QCloseEvent>
#include <QPointer>

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
}

TForm::~TForm()
{
    // The window's own destroy handler runs while the window and its components are
    // whole; then the components go, so none of them outlives the hooks it holds.
    RaiseDestroy();
    FreeComponents();
}

void TForm::RaiseDestroy()
{
    // A subclass destructor and ~TForm may both call this; the flag keeps the handler to one run.
    if (FDestroyRaised)
        return;
    FDestroyRaised = true;
    if (OnDestroy)
        OnDestroy(this);
}

QList<TComponent*> TForm::Components() const
{
    return findChildren<TComponent*>(Qt::FindDirectChildrenOnly);
}

void TForm::FreeComponents()
{
    const auto components = Components();
    // Reverse order deletes each component before those created earlier.
    for (auto it = components.crbegin(); it != components.crend(); ++it)
        delete *it;
}

void TForm::BeginLayout()
{
    FLoading = true;
}

void TForm::EndLayout()
{
    FLoading = false;
    for (TComponent* component : Components())
        component->Loaded();
    if (OnCreate)
        OnCreate(this);
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && OnShow)
        OnShow(this);
}

void TForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && OnHide)
        OnHide(this);
}

bool TForm::Close()
{
    if (isVisible())
        return close();
    // Qt delivers no close event to a hidden window.
    QCloseEvent event;
    closeEvent(&event);
    return event.isAccepted();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // A handler may delete the form; the guard turns null then, and the code returns before
    // touching members.
    QPointer<TForm> self(this);
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!self)
        return;
    if (!canClose) {
        event->ignore();
        return;
    }
    TCloseAction action = FDefaultCloseAction;
    if (OnClose)
        OnClose(this, action);
    if (!self)
        return;
    switch (action) {
    case TCloseAction::caNone:
        event->ignore();
        break;
    case TCloseAction::caHide:
        event->accept();
        break;
    case TCloseAction::caFree:
        event->accept();
        // Deferred, since Qt is still delivering this event to the object.
        deleteLater();
        break;
    case TCloseAction::caMinimize:
        event->ignore();
        showMinimized();
        break;
    }
}
