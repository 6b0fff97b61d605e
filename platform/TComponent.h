#pragma once

#include "Events.h"

#include <QObject>
#include <QString>

class TForm;

enum TComponentStateFlag : unsigned {
    csLoading = 1u << 0,
    csDesigning = 1u << 1, // never set: there is no designer
    csDestroying = 1u << 2,
};

// A non-visual part placed on a window. The owner frees it; a window calls Loaded()
// of each component it owns once its layout is complete.
class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(QObject* AOwner);
    ~TComponent() override;

    QObject* Owner() const { return parent(); }
    // The owner when it is a window, else nullptr.
    TForm* OwnerForm() const;

    QString Name() const { return objectName(); }
    void SetName(const QString& value) { setObjectName(value); }

    unsigned ComponentState() const { return FComponentState; }
    bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }

    // Called by the owning window when its layout has been applied.
    virtual void Loaded();

    // Used by TForm while it applies a layout.
    void BeginLoading() { FComponentState |= csLoading; }

protected:
    unsigned FComponentState = 0;
};
