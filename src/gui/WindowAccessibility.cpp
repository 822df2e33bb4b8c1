#include "gui/WindowAccessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSet>
#include <QStyle>
#include <QWidget>

namespace {

// By address alone: telling whether an object is left out never touches it.
QSet<const QObject *> &leftOutObjects()
{
    static QSet<const QObject *> objects;
    return objects;
}

// The line edits the factory was asked about, by address: a text event's object is
// known to be one before it is touched.
QSet<const QObject *> &lineEdits()
{
    static QSet<const QObject *> objects;
    return objects;
}

bool isSecret(const QLineEdit *field)
{
    return field->echoMode() != QLineEdit::Normal;
}

// What the field shows for `length` characters: its mask character each, or nothing.
QString maskOf(const QLineEdit *field, qsizetype length)
{
    if (field->echoMode() == QLineEdit::NoEcho)
        return QString();
    const QChar shown(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    return QString(length, shown);
}

// The password fields' interfaces, by address, for events about an interface.
QSet<const QAccessibleInterface *> &secretFieldInterfaces()
{
    static QSet<const QAccessibleInterface *> interfaces;
    return interfaces;
}

// A password field, read as Qt reads a line edit, but its text is the mask the screen
// shows.
class SecretFieldAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit SecretFieldAccessible(QLineEdit *field) : QAccessibleWidget(field, QAccessible::EditableText)
    {
        secretFieldInterfaces().insert(this);
    }
    ~SecretFieldAccessible() override { secretFieldInterfaces().remove(this); }

    QLineEdit *field() const { return static_cast<QLineEdit *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.readOnly = field()->isReadOnly();
        state.passwordEdit = isSecret(field());
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        QString text = QAccessibleWidget::text(t);
        if (text.isEmpty() && t == QAccessible::Description)
            text = field()->placeholderText();
        return text;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value)
            QAccessibleWidget::setText(t, text);
        else if (!field()->isReadOnly())
            field()->setText(text);
    }

    // Text: the mask, with the field's cursor and selection.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = shown();
        if (endOffset < 0 || endOffset > all.size())
            endOffset = int(all.size());
        return startOffset < 0 || startOffset > endOffset ? QString() : all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(shown().size()); }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = *startOffset + field()->selectionLength();
    }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        if (!isSecret(field()))
            return QAccessibleTextInterface::textBeforeOffset(offset, boundary, startOffset, endOffset);
        return maskPiece(offset, -1, boundary, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (!isSecret(field()))
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return maskPiece(offset, 0, boundary, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        if (!isSecret(field()))
            return QAccessibleTextInterface::textAfterOffset(offset, boundary, startOffset, endOffset);
        return maskPiece(offset, 1, boundary, startOffset, endOffset);
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }
    QRect characterRect(int offset) const override
    {
        const QString all = shown();
        if (offset < 0 || offset >= all.size())
            return QRect();
        // From the cursor's place, which follows the field's scrolling.
        const QFontMetrics metrics(field()->font());
        const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int origin = cursor.x() - metrics.horizontalAdvance(all.left(field()->cursorPosition()));
        const QRect character(origin + metrics.horizontalAdvance(all.left(offset)), cursor.y(),
                              metrics.horizontalAdvance(all.at(offset)), cursor.height());
        return QRect(field()->mapToGlobal(character.topLeft()), character.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }

    // Editable text: edits the real text, which the mask then shows.
    void deleteText(int startOffset, int endOffset) override
    {
        edit(field()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString &text) override { edit(field()->text().insert(offset, text)); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        edit(field()->text().replace(startOffset, endOffset - startOffset, text));
    }

private:
    QString shown() const
    {
        return isSecret(field()) ? maskOf(field(), field()->text().size()) : field()->text();
    }

    // The mask is one run of the same character: a character is itself, a word, line
    // or anything larger the whole run, before or after which there is nothing. Qt's
    // own search for a word's boundaries never ends at the start of such a run.
    QString maskPiece(int offset, int step, QAccessible::TextBoundaryType boundary, int *startOffset,
                      int *endOffset) const
    {
        const QString all = shown();
        if (offset == -2)
            offset = cursorPosition();  // AT-SPI's caret
        int start = -1;
        int end = -1;
        if (boundary == QAccessible::CharBoundary) {
            start = offset + step;
            end = start + 1;
        } else if (step == 0 && offset >= 0 && offset <= all.size()) {
            start = 0;
            end = int(all.size());
        }
        if (start < 0 || start >= end || end > all.size()) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = start;
        *endOffset = end;
        return all.mid(start, end - start);
    }

    void edit(const QString &text)
    {
        if (!field()->isReadOnly())
            field()->setText(text);
    }
};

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
    // QAccessibleWidget's own choice of children, without those left out, then the
    // window's notices.
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> shown;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *candidate = QAccessibleWidget::child(i);
            if (candidate && !leftOutObjects().contains(candidate->object()))
                shown.append(candidate);
        }
        for (AccessibleNotice *notice : widget()->findChildren<AccessibleNotice *>(Qt::FindDirectChildrenOnly)) {
            if (QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(notice))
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

// Heard as a desktop notification: its words as its name, nothing on screen.
class NoticeAccessible : public QAccessibleObject {
public:
    explicit NoticeAccessible(AccessibleNotice *notice) : QAccessibleObject(notice) {}

    AccessibleNotice *notice() const { return static_cast<AccessibleNotice *>(object()); }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(notice()->window());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = notice()->words().isEmpty();
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? notice()->words() : QString();
    }
};

QAccessibleInterface *windowAccessibleFactory(const QString &className, QObject *object)
{
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationAccessible;
    if (className == QLatin1String("AccessibleNotice"))
        return new NoticeAccessible(static_cast<AccessibleNotice *>(object));
    // A line edit, known by its class's name too; a password field gets its own.
    if (className == QLatin1String("QLineEdit")) {
        auto *field = static_cast<QLineEdit *>(object);
        if (!lineEdits().contains(field))
            QObject::connect(field, &QObject::destroyed, [field] { lineEdits().remove(field); });
        lineEdits().insert(field);
        return isSecret(field) ? new SecretFieldAccessible(field) : nullptr;
    }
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

QAccessible::UpdateHandler previousUpdateHandler = nullptr;

// Where the event would have gone without us: Qt calls a handler instead of the
// platform's bridge, and the bridge once none is installed.
void passOn(QAccessibleEvent *event)
{
    if (previousUpdateHandler) {
        previousUpdateHandler(event);
        return;
    }
    // Qt applies a table's change to its interface before it calls a handler: a second
    // call would apply it twice. Neither the AT-SPI nor the UI Automation bridge reads it.
    if (event->type() == QAccessible::TableModelChanged)
        return;
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

// The password field of the event, if it is one: known by address before anything is
// asked of it, since the event may come from an object or interface of the engine's.
QLineEdit *secretFieldOf(QAccessibleEvent *event)
{
    const QObject *object = event->object();
    if (!object) {
        QAccessibleInterface *interface = event->accessibleInterface();
        object = secretFieldInterfaces().contains(interface) ? interface->object() : nullptr;
    }
    if (!object || !lineEdits().contains(object))
        return nullptr;
    auto *field = static_cast<QLineEdit *>(const_cast<QObject *>(object));
    return isSecret(field) ? field : nullptr;
}

// The line edit's own events carry the characters typed, removed or set (QWidgetLineControl
// fills them whatever the echo mode): a password field's are passed on with its mask
// in their place. Its cursor and selection events carry offsets only.
void maskSecrets(QAccessibleEvent *event)
{
    QLineEdit *field = secretFieldOf(event);
    if (!field) {
        passOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        QAccessibleTextInsertEvent masked(field, inserted->changePosition(),
                                          maskOf(field, inserted->textInserted().size()));
        masked.setCursorPosition(inserted->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        QAccessibleTextRemoveEvent masked(field, removed->changePosition(),
                                          maskOf(field, removed->textRemoved().size()));
        masked.setCursorPosition(removed->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        QAccessibleTextUpdateEvent masked(field, updated->changePosition(),
                                          maskOf(field, updated->textRemoved().size()),
                                          maskOf(field, updated->textInserted().size()));
        masked.setCursorPosition(updated->cursorPosition());
        passOn(&masked);
        return;
    }
    case QAccessible::ValueChanged: {
        QAccessibleValueChangeEvent masked(field, maskOf(field, field->text().size()));
        passOn(&masked);
        return;
    }
    default:
        passOn(event);
    }
}

} // namespace

void installWindowAccessibility()
{
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(windowAccessibleFactory);
        previousUpdateHandler = QAccessible::installUpdateHandler(maskSecrets);
    }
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

AccessibleNotice::AccessibleNotice(QWidget *window) : QObject(window) {}

QWidget *AccessibleNotice::window() const
{
    return static_cast<QWidget *>(parent());
}

void AccessibleNotice::say(const QString &words)
{
    m_words = words;
    // Named first: the screen reader reads the name as the notice shows.
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
