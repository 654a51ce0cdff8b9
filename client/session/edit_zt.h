#pragma once
// TEditZTFrm ("修改帐套"): renames the current row of an account-set list. The caller puts the
// row into edit mode and shows the dialog; the name box writes into the row as the user types,
// and the caller applies the row on OK and cancels it otherwise. OK refuses an empty name.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zq::client {

class ClientDataSet;
class DataSource;
class Messages;

class TEditZTFrm : public QDialog {
    Q_OBJECT
public:
    TEditZTFrm(ClientDataSet &accounts, Messages &messages, QWidget *parent = nullptr);
    ~TEditZTFrm() override;

    QLineEdit *nameBox() const { return m_name; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void confirm();

    Messages &m_messages;
    DataSource *m_source;
    QLineEdit *m_name;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

// Renames the current row of `accounts` through the dialog, shown by `runner`: the row is put in
// edit mode, posted and applied to the registry when the dialog closes with OK, and restored
// otherwise. A name the server refuses leaves the row as the registry has it. True when a new
// name was stored.
class WindowRunner;
bool renameAccountSet(ClientDataSet &accounts, Messages &messages, WindowRunner &runner, QWidget *parent = nullptr);

}  // namespace zq::client
