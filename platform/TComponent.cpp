#include "TComponent.h"

#include "TForm.h"

TComponent::TComponent(QObject* AOwner) : QObject(AOwner)
{
    // A component created by a window while it builds its layout is read "from the layout".
    if (auto* form = qobject_cast<TForm*>(AOwner); form && form->IsLoading())
        FComponentState |= csLoading;
}

TComponent::~TComponent() = default;

TForm* TComponent::OwnerForm() const
{
    return qobject_cast<TForm*>(parent());
}

void TComponent::Loaded()
{
    FComponentState &= ~static_cast<unsigned>(csLoading);
}
