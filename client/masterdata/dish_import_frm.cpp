/*
 * Shows a dish-import preview before anything is written: a read-only grid with one row per
 * preview row, a summary of the counts, and import and cancel buttons. The constructor copies the
 * preview into m_preview, so the write uses exactly the rows shown. The import button runs
 * DishImport::write under a wait cursor. Only a Done result reports the count and accepts the
 * dialog; any other result, or a DataError, leaves the dialog open.
 */
#include "client/masterdata/dish_import_frm.h"

#include "client/data/client_dataset.h"
#include "client/data/formats.h"
#include "client/data/messages.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zq::client {

namespace {

QString price(double value) { return formatFloat(value, u"0.##"); }

}  // namespace

TfrmDishImport::TfrmDishImport(UiContext &context, const DishImportPreview &preview, QWidget *parent)
    : QDialog(parent), m_context(context), m_preview(preview)
{
    setObjectName(QStringLiteral("frmDishImport"));
    setWindowTitle(QStringLiteral("导入菜品"));
    resize(960, 520);

    const QStringList titles{QStringLiteral("行"),       QStringLiteral("货品编号"), QStringLiteral("货品名称"),
                             QStringLiteral("货品规格"), QStringLiteral("计量单位"), QStringLiteral("货品类别"),
                             QStringLiteral("采购价格"), QStringLiteral("销售价格"), QStringLiteral("零售价格"),
                             QStringLiteral("助记码"),   QStringLiteral("结果")};
    // The table is sized up front from the rows and titles, so setItem below can fill each cell by
    // index.
    m_rows = new QTableWidget(int(preview.rows.size()), int(titles.size()), this);
    m_rows->setObjectName(QStringLiteral("gridRows"));
    m_rows->setAccessibleName(QStringLiteral("导入的菜品"));
    m_rows->setHorizontalHeaderLabels(titles);
    // The grid is for reading only: an edit here would never reach m_preview, which is what gets
    // written.
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rows->verticalHeader()->hide();
    for (int r = 0; r < preview.rows.size(); ++r) {
        const DishImportRow &row = preview.rows.at(r);
        // Each row has one cell per title, in the same order; the last cell says "导入" for an
        // accepted row and gives the refusal reason otherwise.
        const QStringList cells{QString::number(row.line),
                                row.number,
                                row.name,
                                row.specification,
                                row.unit,
                                row.typeName,
                                price(row.purchasePrice),
                                price(row.salePrice),
                                price(row.retailPrice),
                                row.mnemonic,
                                row.accepted() ? QStringLiteral("导入") : row.refusal};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            // A refused row is red in every cell, not only in its result cell.
            if (!row.accepted())
                item->setForeground(Qt::red);
            m_rows->setItem(r, c, item);
        }
    }
    // Resized only after all cells are filled, so the widths fit the longest names and refusals.
    m_rows->resizeColumnsToContents();

    // For example, 10 rows with 8 accepted reads "共10行：可导入8行，不能导入2行。".
    m_summary = new QLabel(QStringLiteral("共%1行：可导入%2行，不能导入%3行。")
                               .arg(preview.rows.size())
                               .arg(preview.acceptedCount())
                               .arg(preview.refusedCount()),
                           this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    // The summary never changes after construction, so its text can serve as the accessible name
    // once.
    m_summary->setAccessibleName(m_summary->text());

    m_import = new QPushButton(QStringLiteral("导入(&I)"), this);
    m_import->setObjectName(QStringLiteral("btnImport"));
    // With no accepted row there is nothing to write, so the button starts disabled.
    m_import->setEnabled(preview.acceptedCount() > 0);
    // As the default button, Enter triggers the import.
    m_import->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_summary, 1);
    buttons->addWidget(m_import);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_rows, 1);
    layout->addLayout(buttons);

    connect(m_import, &QPushButton::clicked, this, [this] { btnImportClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDishImport::btnImportClick()
{
    try {
        // A fresh DishImport is made on each click, so written() counts only this write.
        DishImport import(*m_context.data, *m_context.messages);
        WriteResult result;
        {
            WaitCursor wait;
            result = import.write(m_preview);
        }
        // A result other than Done returns with the dialog still open.
        if (result != WriteResult::Done)
            return;
        m_context.messages->information(QStringLiteral("已导入%1个菜品。").arg(import.written()));
        accept();
    } catch (const DataError &error) {
        // A data error is shown and the dialog stays open, so the user can try again or cancel.
        m_context.messages->error(error.message());
    }
}

}  // namespace zq::client
