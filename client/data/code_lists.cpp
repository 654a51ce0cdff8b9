/*
 * Maps a drop-down control's name to the code list it draws from, using a fixed table of short
 * codes and list names, and decides whether a drop-down must be filled again from that list.
 */
#include "client/data/code_lists.h"

namespace zq::client {

const QVector<CodeListEntry> &codeListCatalogue()
{
    // A function-local static, built once on the first call and shared by every caller after that.
    static const QVector<CodeListEntry> catalogue = {
        {u"DW", u"计量单位"},   {u"MZ", u"民族"},       {u"XL", u"学历"},       {u"ZW", u"职务"},
        {u"JSZC", u"技术职称"}, {u"PYXS", u"聘用形式"}, {u"LYLY", u"录用来源"}, {u"ZY", u"专业"},
        {u"XLLB", u"学历类别"}, {u"ZZMM", u"政治面貌"}, {u"KHFL", u"客户分类"}, {u"KHDJ", u"客户等级"},
        {u"KHLY", u"客户来源"}, {u"KHZT", u"客户状态"}, {u"XYDJ", u"信用等级"}, {u"HFJE", u"回访结果"},
        {u"KHJD", u"客户阶段"}, {u"JHJD", u"机会阶段"}, {u"YQJL", u"预期机率"}, {u"JCXM", u"奖惩项目"},
        {u"JCLX", u"奖惩类型"}, {u"HTLX", u"合同类型"}, {u"HTZT", u"合同状态"}, {u"PXXM", u"培训项目"},
        {u"HDZS", u"获得证书"}, {u"KPLX", u"考评类型"}, {u"KPDJ", u"考评等级"},
    };
    return catalogue;
}

QString codeListNameFor(const QString &controlName)
{
    for (const CodeListEntry &entry : codeListCatalogue()) {
        if (controlName == QStringView(entry.controlName))
            return QString::fromUtf16(entry.listName);
    }
    return {};
}

bool dropDownNeedsFill(const QString &listName, int itemCount)
{
    // Example: a drop-down designed with two fixed entries keeps them for any list except the
    // units of measure; with one entry or none it is always filled.
    return itemCount < 2 || listName == QStringView(kUnitsOfMeasureList);
}

}  // namespace zq::client
