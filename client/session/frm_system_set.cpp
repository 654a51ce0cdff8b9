/*
 * Builds a settings window over the company's one settings row, with controls bound to its fields
 * on four tabs. It also keeps a date-range preference in an ini file on this workstation and packs
 * six margin boxes into one text field. FormShow reads the ini preference, remembers the current
 * audit-level count and spreads the stored margins over the boxes. On OK, save packs the margins
 * back, posts the row and hands it to SettingsSave, passing the audit-level count only when it
 * changed. The local preference is written and the window closed only after the server reports
 * Saved; any other result leaves the dialog open with the user's edits.
 */
#include "client/session/frm_system_set.h"

#include "client/data/client_dataset.h"
#include "client/data/data_module.h"
#include "client/data/messages.h"
#include "client/framework/field_binding.h"
#include "client/framework/ui_context.h"
#include "client/framework/wait_cursor.h"
#include "client/session/admin/system_settings.h"
#include "client/session/core/rights_rules.h"
#include "client/session/frm_print_modal.h"
#include "client/session/ini_file.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zq::client {

namespace {

// Ini section for the workstation's date-range preference; readPreference and storePreference must
// agree on it and on the key names.
const QString kSection = QStringLiteral("CurrentWork");
// Used both to show the date boxes and to write and parse the ini dates, so a stored date reads
// back only while both sides use this format.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Field holding the number of audit levels; FormShow remembers its value so save can tell whether
// it changed.
const QString kAuditLevels = QStringLiteral("fAuditNum");
// Field holding the six page margins as one text; pageSetupFrom and marginsText convert between
// that text and the page setup.
const QString kMargins = QStringLiteral("fExcelPageSetup");
const QString kLedgerNotEmpty =
    QStringLiteral("重新设置多层审核时，不能有已经审核的单据。请把已经审核的单据全部消审！");

// A labelled box on a form, bound to a field of the settings row.
template <class Control>
Control *field(QFormLayout *form, DataSource *source, const QString &caption, Control *control, const QString &name)
{
    // Adds caption and control as a form row and binds the control to the named field of the
    // settings row. The caption is the buddy, so its mnemonic focuses the control. The control is
    // returned so callers can keep it or adjust it.
    auto *label = new QLabel(caption);
    label->setBuddy(control);
    // The accessible name drops the full-width colon, so "联系人：" becomes "联系人"; captions without
    // one stay as they are.
    control->setAccessibleName(QString(caption).remove(QStringLiteral("：")));
    form->addRow(label, control);
    bindField(control, source, name);
    return control;
}

// Adds a bound check box to any layout, so ticks can go inside a group box or straight onto the
// page.
QCheckBox *tick(QLayout *layout, DataSource *source, const QString &caption, const QString &name)
{
    auto *box = new QCheckBox(caption);
    box->setAccessibleName(caption);
    layout->addWidget(box);
    bindField(box, source, name);
    return box;
}

// Makes an unbound date box with a calendar pop-up; its value comes from and goes to the ini
// preference, not the settings row.
QDateEdit *dateBox(const QString &accessibleName)
{
    auto *box = new QDateEdit;
    box->setDisplayFormat(kDateFormat);
    box->setCalendarPopup(true);
    box->setAccessibleName(accessibleName);
    // The whole date and the drop-down button.
    box->setMinimumWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    return box;
}

}  // namespace

// Builds all four pages once; the values arrive later through the bindings and FormShow. When
// context.data is null, no data set is attached before the controls are bound.
TSystemSetFrm::TSystemSetFrm(UiContext &context, const ClientFolder &folder, QWidget *parent)
    : TfrmComEdit(context, parent), m_folder(folder)
{
    setObjectName(QStringLiteral("SystemSetFrm"));
    setWindowTitle(QStringLiteral("系统设置"));
    if (context.data)
        setDataSet(&context.data->CompanyInfo());
    DataSource *source = dataSource();

    // 基本信息
    pageControl()->setTabText(0, QStringLiteral("基本信息"));
    // The company name is the key box of the edit frame; the contact boxes follow it on the first
    // tab.
    setKeyField(QStringLiteral("企业名称："), QStringLiteral("fCompanyName"));
    keyBox()->setAccessibleName(QStringLiteral("企业名称"));
    // Each contact field with its maximum length; only the e-mail box allows 200 characters.
    const struct {
        const char *caption;
        const char *name;
        int length;
    } contacts[] = {
        {"联系人：", "fLawMan", 50}, {"联系地址：", "fAddress", 50}, {"邮政编码：", "fWhich", 50},
        {"联系电话：", "fTel", 50},  {"传真：", "fPostCode", 50},    {"电子信箱：", "fHomePage", 200},
    };
    for (const auto &contact : contacts) {
        // addField returns the QLineEdit, so the length and accessible name are set on it after
        // binding.
        auto *box = addField(QString::fromUtf8(contact.caption), new QLineEdit, QString::fromLatin1(contact.name));
        box->setMaxLength(contact.length);
        box->setAccessibleName(QString::fromUtf8(contact.caption).remove(QStringLiteral("：")));
    }

    // 单据
    {
        QWidget *page = addPage(QStringLiteral("单据"));
        auto *layout = new QVBoxLayout(page);
        auto *stock = new QGroupBox(QStringLiteral("影响库存单据设置"));
        auto *stockLayout = new QVBoxLayout(stock);
        tick(stockLayout, source, QStringLiteral("销售订单影响库存"), QStringLiteral("fIsOrderKC"));
        layout->addWidget(stock);

        auto *rules = new QFormLayout;
        m_auditLevels = new QComboBox;
        m_auditLevels->setObjectName(QStringLiteral("cmbAuditNum"));
        // Lists the numbers 1 to kMaxAuditLevels as text, in ascending order.
        for (int n = 1; n <= kMaxAuditLevels; ++n)
            m_auditLevels->addItem(QString::number(n));
        field(rules, source, QStringLiteral("多层审核"), m_auditLevels, kAuditLevels);
        m_discount = field(rules, source, QStringLiteral("统一折扣"), new QLineEdit, QStringLiteral("fZK"));
        m_discount->setObjectName(QStringLiteral("edtZK"));
        layout->addLayout(rules);
        tick(layout, source, QStringLiteral("启用数据权限"), QStringLiteral("fBoolean2"));
        tick(layout, source, QStringLiteral("单号连续"), QStringLiteral("fBoolean3"));

        auto *sale = new QGroupBox(QStringLiteral("销售出库"));
        auto *saleLayout = new QVBoxLayout(sale);
        tick(saleLayout, source, QStringLiteral("不允许负库存"), QStringLiteral("fIsFSCK"));
        layout->addWidget(sale);
        auto *login = new QGroupBox(QStringLiteral("登陆软件"));
        auto *loginLayout = new QVBoxLayout(login);
        tick(loginLayout, source, QStringLiteral("库存报警"), QStringLiteral("fBoolean1"));
        layout->addWidget(login);

        // The local preference, kept on this workstation only.
        auto *range = new QGroupBox(QStringLiteral("单据总表默认日期范围设置"));
        range->setObjectName(QStringLiteral("grpDateRange"));
        auto *grid = new QGridLayout(range);
        // Button ids are the choice indexes 0 to 4. The ini ItemIndex stores that id and
        // followDateRange tests ids 2 and 3, so the choices must keep this order.
        m_dateRange = new QButtonGroup(this);
        const QStringList choices = {QStringLiteral("当日"), QStringLiteral("当月"), QStringLiteral("当日前"),
                                     QStringLiteral("时间由"), QStringLiteral("所有")};
        for (int i = 0; i < choices.size(); ++i) {
            auto *choice = new QRadioButton(choices.at(i));
            choice->setAccessibleName(choices.at(i));
            m_dateRange->addButton(choice, i);
            grid->addWidget(choice, i, 0);
        }
        m_days = new QSpinBox;
        m_days->setObjectName(QStringLiteral("spnDays"));
        // A stored Day outside 1 to 3650 is clamped by setValue when it is read back.
        m_days->setRange(1, 3650);
        m_days->setAccessibleName(QStringLiteral("当日前天数"));
        auto *daysRow = new QHBoxLayout;
        daysRow->addWidget(m_days);
        daysRow->addWidget(new QLabel(QStringLiteral("天")));
        daysRow->addStretch(1);
        // The day count sits beside the third choice (row 2) and the two dates beside the fourth
        // (row 3), matching the ids that enable them.
        grid->addLayout(daysRow, 2, 1);
        m_firstDate = dateBox(QStringLiteral("起始日期"));
        m_firstDate->setObjectName(QStringLiteral("dtpFirst"));
        m_secondDate = dateBox(QStringLiteral("截止日期"));
        m_secondDate->setObjectName(QStringLiteral("dtpSecond"));
        auto *datesRow = new QHBoxLayout;
        datesRow->addWidget(m_firstDate);
        datesRow->addWidget(new QLabel(QStringLiteral("至")));
        datesRow->addWidget(m_secondDate);
        datesRow->addStretch(1);
        grid->addLayout(datesRow, 3, 1);
        layout->addWidget(range);
        layout->addStretch(1);
        // Every toggle re-runs followDateRange, so the day box and dates are enabled only for the
        // choice that uses them.
        connect(m_dateRange, &QButtonGroup::idToggled, this, [this] { followDateRange(); });
    }

    // 打印设置
    {
        QWidget *page = addPage(QStringLiteral("打印设置"));
        auto *layout = new QVBoxLayout(page);
        auto *margins = new QGroupBox(QStringLiteral("页边距"));
        auto *grid = new QGridLayout(margins);
        // A default-constructed page setup gives each box its first value until FormShow loads the
        // stored margins.
        const TExcelPageSetup defaults;
        const struct {
            const char *caption;
            double value;
        } sides[] = {{"上", defaults.Top},   {"下", defaults.Bottom},   {"左", defaults.Left},
                     {"右", defaults.Right}, {"页眉", defaults.Header}, {"页脚", defaults.Footer}};
        int i = 0;
        // Places the boxes two per row: i = 3 ("右") goes to row 1, label in column 2, box in
        // column 3. The append order (top, bottom, left, right, header, footer) is the order
        // FormShow and save index by.
        for (const auto &side : sides) {
            auto *box = new QDoubleSpinBox;
            // Numbers only, with a full stop: a comma typed in a margin never reaches the list.
            box->setLocale(QLocale::c());
            box->setDecimals(2);
            // Each margin is limited to 0 to 99.99 with two decimals.
            box->setRange(0, 99.99);
            box->setSingleStep(0.1);
            box->setValue(side.value);
            box->setObjectName(QStringLiteral("spnMargin%1").arg(i));
            box->setAccessibleName(QStringLiteral("页边距") + QString::fromUtf8(side.caption));
            auto *label = new QLabel(QString::fromUtf8(side.caption));
            label->setBuddy(box);
            grid->addWidget(label, i / 2, (i % 2) * 2);
            grid->addWidget(box, i / 2, (i % 2) * 2 + 1);
            m_margins.append(box);
            ++i;
        }
        layout->addWidget(margins);
        auto *templates = new QGroupBox(QStringLiteral("打印模板设置"));
        auto *templatesLayout = new QHBoxLayout(templates);
        m_printTemplates = new QPushButton(QStringLiteral("设置打印模板"));
        m_printTemplates->setObjectName(QStringLiteral("btnPrintTemplates"));
        templatesLayout->addWidget(m_printTemplates);
        templatesLayout->addStretch(1);
        layout->addWidget(templates);
        layout->addStretch(1);
        // The template window is opened inside guarded, in the same way as the save behind OK.
        connect(m_printTemplates, &QPushButton::clicked, this, [this] { guarded([this] { showPrintTemplates(); }); });
    }

    // 货品属性
    {
        QWidget *page = addPage(QStringLiteral("货品属性"));
        auto *form = new QFormLayout(page);
        // Attributes 1 to 3 are captioned as text and 4 and 5 as numbers. All five are line edits
        // of at most 20 characters, bound to HP_SX1 to HP_SX5.
        for (int n = 1; n <= 5; ++n) {
            const QString caption = QStringLiteral("货品属性%1").arg(n)
                + (n <= 3 ? QStringLiteral("(字符类型)") : QStringLiteral("(数字类型)"));
            auto *box = field(form, source, caption, new QLineEdit, QStringLiteral("HP_SX%1").arg(n));
            box->setObjectName(QStringLiteral("edtHP_SX%1").arg(n));
            box->setMaxLength(20);
            // Index n-1 holds attribute n, which attributeBox relies on.
            m_attributes.append(box);
        }
    }

    // Only OK and cancel: there is one settings row.
    priorButton()->hide();
    nextButton()->hide();
    insertButton()->hide();
    setMode(QStringLiteral("M"));
}

TSystemSetFrm::~TSystemSetFrm() = default;

// Pages are appended after the frame's first tab, which the constructor renames to the
// basic-information page.
QWidget *TSystemSetFrm::addPage(const QString &title)
{
    auto *page = new QWidget;
    pageControl()->addTab(page, title);
    return page;
}

// Static, so the path can be computed without a window; readPreference and storePreference both
// use it.
QString TSystemSetFrm::preferencePath(const ClientFolder &folder)
{
    return folder.filePath(QStringLiteral("System/SystemSet.ini"));
}

// Falls back on each missing or unreadable value. ItemIndex that is not a number, or lies outside
// 0 to 4, gives index 0. A Day that is not a number gives one day. An absent or unparsable date
// gives today.
void TSystemSetFrm::readPreference()
{
    const IniFile ini(preferencePath(m_folder));
    const QString today = QDate::currentDate().toString(kDateFormat);
    bool ok = false;
    int index = ini.readString(kSection, QStringLiteral("ItemIndex"), QStringLiteral("0")).toInt(&ok);
    // Keeps button(index) inside the ids 0 to 4; for any other id it would return null.
    if (!ok || index < 0 || index > 4)
        index = 0;
    int days = ini.readString(kSection, QStringLiteral("Day"), QStringLiteral("1")).toInt(&ok);
    // Zero or a negative number passes here; the spin box range then raises it to 1.
    if (!ok)
        days = 1;
    const auto dateOf = [&](const char *key) {
        const QDate date = QDate::fromString(ini.readString(kSection, QLatin1String(key), today), kDateFormat);
        return date.isValid() ? date : QDate::currentDate();
    };
    m_dateRange->button(index)->setChecked(true);
    m_days->setValue(days);
    // "DateB" in the first box, "DateA" in the second, as the preference has always been kept.
    m_firstDate->setDate(dateOf("DateB"));
    m_secondDate->setDate(dateOf("DateA"));
    // setChecked on an already checked button emits no toggle, so the enabled states are set here
    // directly.
    followDateRange();
}

bool TSystemSetFrm::storePreference() const
{
    // Creates the folder first so that the very first save can write the file.
    QDir().mkpath(QFileInfo(preferencePath(m_folder)).absolutePath());
    IniFile ini(preferencePath(m_folder));
    // checkedId is -1 when nothing is checked; qMax stores 0 instead, which readPreference reads
    // as the first choice.
    ini.writeString(kSection, QStringLiteral("ItemIndex"), QString::number(qMax(0, m_dateRange->checkedId())));
    ini.writeString(kSection, QStringLiteral("Day"), QString::number(m_days->value()));
    // DateA takes the second box and DateB the first, mirroring readPreference.
    ini.writeString(kSection, QStringLiteral("DateA"), m_secondDate->date().toString(kDateFormat));
    ini.writeString(kSection, QStringLiteral("DateB"), m_firstDate->date().toString(kDateFormat));
    return ini.save();
}

// Id 2 needs the day count and id 3 needs both dates. Every other id, including -1 when nothing is
// checked, disables all three.
void TSystemSetFrm::followDateRange()
{
    const int chosen = m_dateRange->checkedId();
    m_days->setEnabled(chosen == 2);
    m_firstDate->setEnabled(chosen == 3);
    m_secondDate->setEnabled(chosen == 3);
}

void TSystemSetFrm::FormShow()
{
    readPreference();
    // The preference is read before the base FormShow, and the three buttons are hidden again
    // after it runs.
    TfrmComEdit::FormShow();
    priorButton()->hide();
    nextButton()->hide();
    insertButton()->hide();
    ClientDataSet *ds = DataSet();
    // Remembered on each show; save compares the field with it. Without a data set it is 0.
    m_rememberedAuditLevels = ds ? int(ds->asInteger(kAuditLevels)) : 0;
    // The stored margins when the text holds six numbers; the defaults otherwise.
    const TExcelPageSetup margins = pageSetupFrom(ds ? ds->asString(kMargins) : QString());
    const double values[] = {margins.Top, margins.Bottom, margins.Left, margins.Right, margins.Header, margins.Footer};
    // m_margins holds the six boxes made from the six-entry sides table, so its indexes match
    // values.
    for (int i = 0; i < m_margins.size(); ++i)
        m_margins.at(i)->setValue(values[i]);
}

void TSystemSetFrm::showPrintTemplates()
{
    // The template list is a local window that exists only for this call.
    TfrmPrintModal list(context(), this);
    context().windows->exec(list);
}

void TSystemSetFrm::btnOk_NewClick()
{
    // Runs save inside guarded, as the template button does.
    guarded([this] { save(); });
}

// Returns without doing anything unless the settings row is open and not empty.
void TSystemSetFrm::save()
{
    ClientDataSet *ds = DataSet();
    if (!ds || !ds->isActive() || ds->isEmpty())
        return;
    TExcelPageSetup margins;
    margins.Top = m_margins.at(0)->value();
    margins.Bottom = m_margins.at(1)->value();
    margins.Left = m_margins.at(2)->value();
    margins.Right = m_margins.at(3)->value();
    margins.Header = m_margins.at(4)->value();
    margins.Footer = m_margins.at(5)->value();
    // Only a browsing row is switched to edit; a row that is already being edited is posted as it
    // stands.
    if (ds->state() == DataSetState::Browse)
        ds->edit();
    ds->setValue(kMargins, marginsText(margins));
    ds->post();

    const int levels = int(ds->asInteger(kAuditLevels));
    SettingsSave::Result saved;
    {
        // The wait cursor ends when this block closes, before any message box appears.
        WaitCursor wait;
        // The count is sent only when it differs from the remembered one. For example, remembered
        // 2 and chosen 3 sends 3, while chosen 2 sends nullopt.
        saved = SettingsSave::save(*context().data, *ds,
                                   levels != m_rememberedAuditLevels ? std::optional<int>(levels) : std::nullopt);
    }
    // Every status other than Saved shows its message and returns, so the window stays open and
    // the remembered count is unchanged.
    switch (saved.status) {
    case SettingsSave::Result::Status::Saved:
        break;
    case SettingsSave::Result::Status::LedgerNotEmpty:
        context().messages->warning(kLedgerNotEmpty);
        return;
    case SettingsSave::Result::Status::Unknown:
        context().messages->error(QStringLiteral("与服务器的连接中断，不能确定系统设置是否已保存，请重新打开后查看！\n")
                                  + saved.error);
        return;
    case SettingsSave::Result::Status::Failed:
        context().messages->error(saved.error);
        return;
    }
    // Updated only after a confirmed save, so a retry after a refusal still sends the new count.
    m_rememberedAuditLevels = levels;
    // A failed ini write only warns; the server save has already happened and the window still
    // closes.
    if (!storePreference())
        context().messages->warning(QStringLiteral("不能保存本机的日期范围设置：") + preferencePath(m_folder));
    accept();
    context().messages->information(QStringLiteral("修改系统设置后，请关闭软件重新登录！"));
}

}  // namespace zq::client
