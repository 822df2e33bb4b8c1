#include "gui/WindowAccessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QSet>
#include <QWidget>

namespace {

// By address alone: telling whether an object is left out never touches it.
QSet<const QObject *> &leftOutObjects()
{
    static QSet<const QObject *> objects;
    return objects;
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
        const QList<QAccessibleInterface *> shown = children();
        return index >= 0 && index < shown.size() ? shown.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    // QAccessibleWidget's own choice of children, without those left out.
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *candidate = QAccessibleWidget::child(i);
            if (candidate && !leftOutObjects().contains(candidate->object()))
                shown.append(candidate);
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
        // Asked of each window's own interface, never of the object behind it: some
        // come from the engine's library, built without the type information a cast
        // checks under the sanitizers.
        QList<QAccessibleInterface *> shown;
        for (int i = 0; i < QAccessibleApplication::childCount(); ++i) {
            QAccessibleInterface *window = QAccessibleApplication::child(i);
            if (window && !window->state().invisible)
                shown.append(window);
        }
        return shown;
    }
};

QAccessibleInterface *windowAccessibleFactory(const QString &className, QObject *object)
{
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    // Only our own windows, known by name before the object is touched at all: the
    // engine asks about objects of a library built without type information. Qt
    // already speaks of its dialogs and main windows as it should.
    static const QStringList plainWindows{QStringLiteral("MainWindow"), QStringLiteral("HistoryWindow"),
                                          QStringLiteral("AddressBookWindow")};
    if (!plainWindows.contains(className))
        return nullptr;
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !widget->isWindow())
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
    if (!leftOut) {
        leftOutObjects().remove(widget);
        return;
    }
    if (!leftOutObjects().contains(widget))
        QObject::connect(widget, &QObject::destroyed, [widget] { leftOutObjects().remove(widget); });
    leftOutObjects().insert(widget);
}
