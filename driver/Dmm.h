#pragma once

#include "DmmData.h"
#include "FunInfo.h"
#include "SerialDev.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QPointer>

// Base of the meter drivers: binds one transport, forwards its signals and
// announces readings. The model-specific decoding lives in the subclass.
class Dmm : public QObject
{
    Q_OBJECT

public:
    explicit Dmm(QObject *parent = nullptr);
    ~Dmm() override;

    // Binds and opens `transport`; the driver does not own it.
    virtual bool open(SerialDev *transport);
    virtual void close();
    virtual void decodeFrame(QByteArray reply) = 0;

    // A transport is bound and reports itself open.
    bool isOpen() const;
    SerialDev *serialDev() const { return transport; }
    bool isPaused() const { return paused; }
    void setPaused(bool b) { paused = b; }

signals:
    void opened();
    void closed();
    // The receiver takes ownership of the record.
    void display(const DmmData *data);

public slots:
    virtual void slotSerialDevOpend();
    virtual void slotSerialDevClosed();
    virtual void slotSerialDevRead(QByteArray data) = 0;

protected:
    // Guarded: the window deletes a transport it gave us (after a failed open, say) before it
    // creates the next one, and nothing tells the driver; it then reads as null.
    QPointer<SerialDev> transport;
    bool paused = false;
};

Q_DECLARE_METATYPE(const FunInfo *)
Q_DECLARE_METATYPE(const DmmData *)
