#pragma once
// « Aperçu… »: the fax as it will go, cover page and every document composed, page by
// page. Page Up and Page Down turn the pages, Home and End go to the first and last,
// Esc closes. The composed file lives in a temporary folder of the window's own, for
// as long as it is open.
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPdfDocument;
class QPdfView;
class QTemporaryDir;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the PDF at path, which lies in folder (removed with the window, if any).
    PreviewWindow(const QString &path, std::unique_ptr<QTemporaryDir> folder, QWidget *parent = nullptr);
    // A lone document that only the site converts, or that does not open here: its
    // name and size, and why there are no pages to show.
    static PreviewWindow *unconvertible(const QString &document, const QString &why, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    // 0 when nothing could be shown (unconvertible, or a PDF the reader refused).
    int pageCount() const;
    // 0-based.
    int currentPage() const;
    void goToPage(int page);
    QPdfView *view() const { return m_view; }
    // Where the composed fax lies while the window is open; empty when none.
    QString folder() const;
    // The words shown instead of pages, empty when pages are shown.
    QString notice() const;
    // The pages' line under the view: « Page 2 sur 4 ».
    static QString pageText(int page, int count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit PreviewWindow(QWidget *parent);
    void showPage();
    bool turnPage(int key);

    std::unique_ptr<QTemporaryDir> m_folder;
    QPdfDocument *m_document = nullptr;
    QPdfView *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QLabel *m_notice = nullptr;
};
