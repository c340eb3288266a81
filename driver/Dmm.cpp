#include "Dmm.h"

#include "SerialDev.h"

Dmm::Dmm(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<const FunInfo *>("const FunInfo*");
    qRegisterMetaType<const DmmData *>("const DmmData*");
}

Dmm::~Dmm() = default;

bool Dmm::open(SerialDev *t)
{
    transport = t;
    if (!transport)
        return false;
    if (transport->isOpen())
        return false;
    // Unique, so that opening the same transport again after a failure does not
    // deliver every reply twice.
    connect(transport, &SerialDev::opened, this, &Dmm::slotSerialDevOpend, Qt::UniqueConnection);
    connect(transport, &SerialDev::closed, this, &Dmm::slotSerialDevClosed, Qt::UniqueConnection);
    // Directly: a reply is decoded where it was read (the driver's worker), which therefore
    // never waits for the thread this driver lives on.
    connect(transport, &SerialDev::read, this, &Dmm::slotSerialDevRead,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    return transport->open();
}

void Dmm::close()
{
    if (transport)
        transport->close();
    transport = nullptr;
    paused = false;
}

bool Dmm::isOpen() const
{
    return transport && transport->isOpen();
}

void Dmm::slotSerialDevOpend()
{
    emit opened();
}

void Dmm::slotSerialDevClosed()
{
    emit closed();
}
