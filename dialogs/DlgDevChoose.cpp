/*
 * Shows one page of settings per link kind and collects the result in choice(). The radio buttons
 * drive the dialog: slotRbToggled() keeps the link kind, turns the page and, for USB, runs the
 * instrument search. The constructor fills the fields from the driver's settings, and accept()
 * checks a LAN address before the caller reads choice().
 */
#include "DlgDevChoose.h"
#include "ui_DlgDevChoose.h"

#include "ConnectionAddress.h"
#include "VISAUSB.h"
#include "Zerlin.h"

#include <QComboBox>
#include <QMessageBox>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QTabBar>

namespace {
QStringList listSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names.append(info.portName());
    return names;
}
} // namespace

// Shared by all dialogs; a replacement has to be in place before construction, which already lists
// the serial ports and may search for USB instruments.
std::function<QStringList()> DlgDevChoose::usbProbe = findUsbInstruments;
std::function<QStringList()> DlgDevChoose::systemSerialPorts = listSerialPorts;

DlgDevChoose::DlgDevChoose(const Zerlin *driver, int portType, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::DlgDevChoose)
    , driver(driver)
    , type(portType)
{
    ui->setupUi(this);
    // One number serves as link kind, button property and tab index, so the pages must stay in the
    // order USB, LAN, RS232.
    ui->rbUSB->setProperty("Port", USB);
    ui->rbLAN->setProperty("Port", LAN);
    ui->rbRS232->setProperty("Port", RS232);
    // Connected before a button is checked below, so that switching the USB button on there also
    // fills the instrument list.
    for (QRadioButton *rb : {ui->rbUSB, ui->rbLAN, ui->rbRS232})
        connect(rb, &QRadioButton::toggled, this, &DlgDevChoose::slotRbToggled);

    // A link kind that is none of the three would leave OK with nothing to connect: USB
    // stands in for it.
    if (portType != USB && portType != LAN && portType != RS232)
        portType = type = USB;
    for (QRadioButton *rb : findChildren<QRadioButton *>()) {
        const QVariant port = rb->property("Port");
        if (port.isValid() && port.toInt() == portType) {
            rb->setChecked(true);
            // setChecked() signals only a change, so the page is set here too for a button that
            // was already checked.
            ui->tabWidget->setCurrentIndex(portType);
            break;
        }
    }
    ui->tabWidget->tabBar()->hide();

    const SerialSettings &serial = driver->serialSettings();
    ui->edtIP->setText(driver->ip());

    const QStringList ports = ConnectionRules::serialPortChoices(systemSerialPorts(), serial.port,
                                                                 ConnectionRules::isTerminalDevice);
    // A port the system does not list (a USB adapter's by-id link, say) can be typed in.
    ui->cbRS232No->setEditable(true);
    ui->cbRS232No->setInsertPolicy(QComboBox::NoInsert);
    ui->cbRS232No->addItems(ports);
    // A stored "/dev/ttyS0" selects the entry "ttyS0", and choice() then returns that shorter
    // name.
    const int portIndex = ConnectionRules::serialPortIndex(ports, serial.port);
    if (portIndex >= 0)
        ui->cbRS232No->setCurrentIndex(portIndex);
    else if (!serial.port.isEmpty())
        ui->cbRS232No->setEditText(serial.port);

    ui->cbRS232Parity->addItem(tr("None"), 0);
    ui->cbRS232Parity->addItem(tr("ODD"), 1);
    ui->cbRS232Parity->addItem(tr("EVEN"), 2);
    ui->cbRS232StopBit->addItem(QStringLiteral("1"), 10);
    ui->cbRS232StopBit->addItem(QStringLiteral("1.5"), 15);
    ui->cbRS232StopBit->addItem(QStringLiteral("2"), 20);

    // A rate that is not in the list leaves the selection as it was.
    for (int i = 0; i < ui->cbRS232BaudRate->count(); ++i) {
        if (ui->cbRS232BaudRate->itemText(i).toInt(nullptr, 10) == serial.baudRate) {
            ui->cbRS232BaudRate->setCurrentIndex(i);
            break;
        }
    }
    const int parity = ui->cbRS232Parity->findData(serial.parity);
    if (parity >= 0)
        ui->cbRS232Parity->setCurrentIndex(parity);
    const int stop = ui->cbRS232StopBit->findData(serial.stopBits);
    if (stop >= 0)
        ui->cbRS232StopBit->setCurrentIndex(stop);
}

DlgDevChoose::~DlgDevChoose()
{
    delete ui;
}

// Fills the fields of every link kind, not just the chosen one; the address has been checked only
// if that kind is LAN.
ConnectionChoice DlgDevChoose::choice() const
{
    ConnectionChoice c;
    c.portType = type;
    c.usbResource = ui->cbbUSBDevices->currentText();
    c.ip = ui->edtIP->text();
    c.serial.port = ui->cbRS232No->currentText().trimmed();
    c.serial.baudRate = ui->cbRS232BaudRate->currentText().toInt(nullptr, 10);
    c.serial.parity = ui->cbRS232Parity->currentData().toInt();
    c.serial.stopBits = ui->cbRS232StopBit->currentData().toInt();
    return c;
}

void DlgDevChoose::slotRbToggled(bool checked)
{
    // Switching buttons signals twice; the signal of the button going off is dropped here.
    auto *rb = qobject_cast<QRadioButton *>(sender());
    if (!checked || !rb)
        return;
    type = rb->property("Port").toInt();
    ui->tabWidget->setCurrentIndex(type);
    if (rb == ui->rbUSB) {
        // Each return to USB searches again, and clearing first keeps earlier results from piling
        // up.
        ui->cbbUSBDevices->clear();
        ui->cbbUSBDevices->addItems(usbProbe());
    }
}

void DlgDevChoose::accept()
{
    const QString ip = ui->edtIP->text().trimmed();
    if (type == LAN) {
        if (!ConnectionAddress::isValid(ip)) {
            QMessageBox::information(this, QString(), tr("The IP address is invalid."),
                                     QMessageBox::Ok);
            ui->edtIP->setFocus();
            ui->edtIP->selectAll();
            return;
        }
        ui->edtIP->setText(ConnectionAddress::normalised(ip));
    }
    QDialog::accept();
}
