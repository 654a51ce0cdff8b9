#pragma once
// TfrmPrintModal ("打印模板设置"): the print templates of the documents' spreadsheet printing
// (pub_PrintModal) in the list window, to look at and to delete. The settings window opens it.
#include "client/framework/com_jbzl.h"

namespace zq::client {

class TfrmPrintModal : public TfrmComJbzl {
    Q_OBJECT
public:
    explicit TfrmPrintModal(const UiContext &ui, QWidget *parent = nullptr);
    ~TfrmPrintModal() override;

    void FormShow() override;
};

}  // namespace zq::client
