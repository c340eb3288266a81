#pragma once

#include "ConnectionChoice.h"

#include <QDialog>

class Zerlin;

namespace Ui {
class DlgDevChoose;
}

// The connection dialog: the link kind and its parameters. It opens nothing; the main
// window reads the choice after acceptance.
class DlgDevChoose : public QDialog
{
    Q_OBJECT

public:
    enum PortType { USB = 0, LAN = 1, RS232 = 2 };
    Q_ENUM(PortType)

    DlgDevChoose(const Zerlin *driver, int portType, QWidget *parent = nullptr);
    ~DlgDevChoose() override;

    int portType() const { return type; }
    // The widgets' values as the main window uses them.
    ConnectionChoice choice() const;

    // Lists the USB instruments; replaced by tests.
    static std::function<QStringList()> usbProbe;
    // Lists the system's serial port names; replaced by tests.
    static std::function<QStringList()> systemSerialPorts;

public slots:
    void accept() override;
    void slotRbToggled(bool checked);

private:
    Ui::DlgDevChoose *ui;
    const Zerlin *driver;
    int type;
};
