#pragma once
// The code lists ("基本资料") that drop-down inputs draw their values from: an input whose
// control name is one of the catalogue's short codes ("DW") shows the values of the named list
// ("计量单位"), the rows of Pub_Project under the row carrying that name.
#include <QString>
#include <QVector>

namespace zq::client {

struct CodeListEntry {
    const char16_t *controlName;
    const char16_t *listName;
};

// Every entry, in the order the lookup tries them.
const QVector<CodeListEntry> &codeListCatalogue();

// The list a control draws from; an empty text for a control name the catalogue does not hold.
// Control names compare exactly, as the designer named them.
QString codeListNameFor(const QString &controlName);

// The list that is read again every time its drop-down is filled, however many entries it holds.
inline constexpr const char16_t *kUnitsOfMeasureList = u"计量单位";

// Whether a drop-down holding `itemCount` entries is (re)filled from `listName`: when it holds
// fewer than two, and always for the units of measure. A control designed with two or more fixed
// entries keeps them.
bool dropDownNeedsFill(const QString &listName, int itemCount);

}  // namespace zq::client
