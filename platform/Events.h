#pragma once

#include <QObject>
#include <functional>

// The object that raises an event; every component and window is a QObject.
using TObject = QObject;

// Handlers are plain callables; an event is raised only when its handler is assigned.
using TNotifyEvent = std::function<void(TObject* Sender)>;
