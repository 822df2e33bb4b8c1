#include "gui/WindowAccessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

const char LeftOutProperty[] = "zirired_leftOutOfAccessibility";

bool isLeftOut(const QWidget *widget)
{
    return widget->property(LeftOutProperty).toBool();
}

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->windowTitle();
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> shown = children();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? int(children().indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
    }

private:
    // QAccessibleWidget's own choice of children, without those left out.
    QList<QWidget *> children() const
    {
        QList<QWidget *> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *candidate = QAccessibleWidget::child(i);
            auto *childWidget = candidate ? qobject_cast<QWidget *>(candidate->object()) : nullptr;
            if (childWidget && !isLeftOut(childWidget))
                shown.append(childWidget);
        }
        return shown;
    }
};

// The application's windows, without those never shown: the browser renders its
// page in an off-screen window of its own, which read as a frame named "Offscreen".
class ApplicationAccessible : public QAccessibleApplication {
public:
    int childCount() const override { return int(windows().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> shown = windows();
        return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(windows().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> windows() const
    {
        QList<QAccessibleInterface *> shown;
        for (int i = 0; i < QAccessibleApplication::childCount(); ++i) {
            QAccessibleInterface *window = QAccessibleApplication::child(i);
            QObject *object = window ? window->object() : nullptr;
            const auto *widget = qobject_cast<QWidget *>(object);
            const auto *plainWindow = qobject_cast<QWindow *>(object);
            if ((widget && widget->isVisible()) || (plainWindow && plainWindow->isVisible()))
                shown.append(window);
        }
        return shown;
    }
};

QAccessibleInterface *windowAccessibleFactory(const QString &className, QObject *object)
{
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    auto *widget = qobject_cast<QWidget *>(object);
    // Only for the class itself, and only a window that is a QWidget and nothing
    // more: Qt already speaks of its dialogs and main windows as it should.
    if (!widget || !widget->isWindow() || className != QLatin1String(object->metaObject()->className())
        || object->metaObject()->superClass() != &QWidget::staticMetaObject)
        return nullptr;
    return new WindowAccessible(widget);
}

} // namespace

void installWindowAccessibility()
{
    static bool installed = false;
    if (!installed)
        QAccessible::installFactory(windowAccessibleFactory);
    installed = true;
}

void setLeftOutOfAccessibility(QWidget *widget, bool leftOut)
{
    widget->setProperty(LeftOutProperty, leftOut);
}
