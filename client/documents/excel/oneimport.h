#pragma once
// `TF_editoneimp`: rows of a spreadsheet turned into one-part documents of the current module.
// The window lays out the module's fields from its template, reads a file into its grid, checks
// the rows and sends them to the service in pages of 50; a row leaves the grid only once the
// service has stored it, so that after any failure a second attempt sends each row once.
#include "core/recordset.h"
#include "core/recordsetmodel.h"
#include "core/ui/formresizer.h"

#include <QDialog>
#include <nlohmann/json.hpp>

class Tf_data;

class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace oneimport {

inline constexpr int kPageSize = 50;
inline constexpr int kMaxRows = 500;

// "yyyy-mm-dd" that reads as a real day and writes back the same.
bool IsYmdDate(const QString& text);
// The message naming the first row (counted from 1) whose date fails.
QString RowDateMessage(int row, const QString& f1);
// The most characters the import's field "f<n>" holds.
int FieldSize(int n);
// The message naming the first row (counted from 1) with a text longer than its field holds.
QString RowLengthMessage(int row, const QString& title, int length, int most);

} // namespace oneimport

class TF_editoneimp : public QDialog {
    Q_OBJECT
    Tf_data& session_;

public:
    explicit TF_editoneimp(Tf_data& session, QWidget* parent = nullptr);

    void LoadTemplate();
    void ApplyTemplate(const QString& reply);

    // --- actions ---
    void OpenFileClick();        // btn_search
    void TemplateClick();        // btn_mob
    void ExportTemplateClick();  // MenuItem2
    void ExportRowsClick();      // MenuItem1
    void SaveLayoutClick();      // Mgridset
    void DeleteRowClick();       // btn_weiye1
    void ImportClick();          // btn_weiye

    RecordSet& Rows() { return cds_danf_; }
    QTableView* Grid() const { return dbg_danf_; }
    QMenu* Menu() const { return pop_gridset_; }
    bool Sending() const { return sending_; }
    int StoredCount() const { return stored_; }
    // The `page` values sent in this window's life, and the `jdata` of the last page.
    const QStringList& SentPages() const { return sentPages_; }
    const QString& LastPage() const { return lastPage_; }

signals:
    void templateApplied();
    void sendingEnded();

public slots:
    // Esc and the close box: while a page is on its way the window stays, and the sending stops
    // once that page is answered, with what was stored and what is left, as a failed page does.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildMenu();
    void SetModel(const QVector<RecordSetModel::Column>& columns);
    void ShowCount();
    void ShowLeftOut();
    void SendPage(int start);
    void PageSent(const QString& reply, int start, int count);
    void StopSending(const QString& reason);
    void SetBusy(bool busy);

    RecordSet cds_danf_;
    RecordSetModel* model_ = nullptr;
    QTableView* dbg_danf_ = nullptr;
    QPushButton* btn_search_ = nullptr;
    QLabel* Label1_ = nullptr;
    QPushButton* btn_mob_ = nullptr;
    QLabel* lab_gong_ = nullptr;
    QLabel* lab_sum_ = nullptr;
    QLabel* lab_tiao_ = nullptr;
    QLabel* lab_send_ = nullptr;
    QLabel* lab_leftout_ = nullptr;  // what of the file the rows leave out
    QString leftOut_;
    QPushButton* btn_weiye1_ = nullptr;
    QPushButton* btn_weiye_ = nullptr;
    QLabel* lab_font_ = nullptr;
    QMenu* pop_gridset_ = nullptr;
    TFormResizer fsize_{this};

    nlohmann::ordered_json importRows_ = nlohmann::ordered_json::array();
    bool sending_ = false;
    bool stopAsked_ = false;  // the user closed the window while a page was on its way
    int stored_ = 0;   // rows the service confirmed in this attempt
    QStringList sentPages_;
    QString lastPage_;
};

// Opens the import window for the current module, centred on the main window, modally.
void ShowOneImport(Tf_data& session);
