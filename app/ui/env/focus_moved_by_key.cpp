#include "ui/env/focus_moved_by_key.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QKeyEvent>

namespace tovrin {

const QSet<int> &remoteSelectKeys()
{
    static const QSet<int> keys{Qt::Key_Select, Qt::Key_Return, Qt::Key_Enter};
    return keys;
}

FocusMovedByKey::FocusMovedByKey()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->installEventFilter(this);
    }
}

FocusMovedByKey &FocusMovedByKey::instance()
{
    static FocusMovedByKey *notifier = new FocusMovedByKey();
    return *notifier;
}

FocusMovedByKey *FocusMovedByKey::create(QQmlEngine *, QJSEngine *)
{
    FocusMovedByKey *notifier = &instance();
    QJSEngine::setObjectOwnership(notifier, QJSEngine::CppOwnership);
    return notifier;
}

void FocusMovedByKey::setMoved(bool moved)
{
    if (moved == moved_) {
        return;
    }
    moved_ = moved;
    emit movedChanged();
}

bool FocusMovedByKey::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Left || key == Qt::Key_Right
            || key == Qt::Key_Up || key == Qt::Key_Down || remoteSelectKeys().contains(key)) {
            setMoved(true);
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovrin
