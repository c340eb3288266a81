#pragma once

// Our own declarations of the VISA types, status codes and attributes that the link code
// and tools use. Values follow the public IVI VISA standard, so programs written against
// it read naturally; the implementation lives in this folder (Linux backends).

#include <cstdint>

typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint64_t ViUInt64;
typedef unsigned char ViByte;
typedef char ViChar;
typedef ViUInt16 ViBoolean;

typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt64 ViAttrState;
typedef ViUInt32 ViAccessMode;
typedef ViUInt32 ViJobId;

typedef ViSession *ViPSession;
typedef ViFindList *ViPFindList;
typedef ViUInt32 *ViPUInt32;
typedef ViByte *ViPBuf;
typedef const ViByte *ViConstBuf;
typedef const ViChar *ViConstString;
typedef const ViChar *ViConstRsrc;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0

#define VI_FIND_BUFLEN 256
#define VI_TMO_IMMEDIATE 0UL
#define VI_TMO_INFINITE 0xFFFFFFFFUL

// Completion and warning codes (non-negative).
#define VI_SUCCESS 0
#define VI_SUCCESS_TERM_CHAR 0x3FFF0005L
#define VI_SUCCESS_MAX_CNT 0x3FFF0006L

// Error codes (negative as ViStatus).
#define VI_ERROR_CODE(x) ((ViStatus)(0xBFFF0000UL + (x)))
#define VI_ERROR_SYSTEM_ERROR VI_ERROR_CODE(0x0000)
#define VI_ERROR_INV_OBJECT VI_ERROR_CODE(0x000E)
#define VI_ERROR_INV_SESSION VI_ERROR_INV_OBJECT
#define VI_ERROR_RSRC_LOCKED VI_ERROR_CODE(0x000F)
#define VI_ERROR_INV_EXPR VI_ERROR_CODE(0x0010)
#define VI_ERROR_RSRC_NFOUND VI_ERROR_CODE(0x0011)
#define VI_ERROR_INV_RSRC_NAME VI_ERROR_CODE(0x0012)
#define VI_ERROR_INV_ACC_MODE VI_ERROR_CODE(0x0013)
#define VI_ERROR_TMO VI_ERROR_CODE(0x0015)
#define VI_ERROR_ABORT VI_ERROR_CODE(0x0030)
#define VI_ERROR_CLOSING_FAILED VI_ERROR_CODE(0x0016)
#define VI_ERROR_NSUP_ATTR VI_ERROR_CODE(0x001D)
#define VI_ERROR_NSUP_ATTR_STATE VI_ERROR_CODE(0x001E)
#define VI_ERROR_INV_SETUP VI_ERROR_CODE(0x003A)
#define VI_ERROR_ALLOC VI_ERROR_CODE(0x003C)
#define VI_ERROR_IO VI_ERROR_CODE(0x003E)
#define VI_ERROR_NSUP_OPER VI_ERROR_CODE(0x0067)
#define VI_ERROR_RSRC_BUSY VI_ERROR_CODE(0x0072)
#define VI_ERROR_INV_PARAMETER VI_ERROR_CODE(0x0078)
#define VI_ERROR_CONN_LOST VI_ERROR_CODE(0x00A6)

// Attributes.
#define VI_ATTR_TERMCHAR 0x3FFF0018UL
#define VI_ATTR_TMO_VALUE 0x3FFF001AUL
#define VI_ATTR_ASRL_BAUD 0x3FFF0021UL
#define VI_ATTR_ASRL_DATA_BITS 0x3FFF0022UL
#define VI_ATTR_ASRL_PARITY 0x3FFF0023UL
#define VI_ATTR_ASRL_STOP_BITS 0x3FFF0024UL
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038UL
#define VI_ATTR_TCPIP_NODELAY 0x3FFF019AUL

#define VI_ASRL_PAR_NONE 0
#define VI_ASRL_PAR_ODD 1
#define VI_ASRL_PAR_EVEN 2
#define VI_ASRL_PAR_MARK 3
#define VI_ASRL_PAR_SPACE 4

#define VI_ASRL_STOP_ONE 10
#define VI_ASRL_STOP_ONE5 15
#define VI_ASRL_STOP_TWO 20

extern "C" {
ViStatus viOpenDefaultRM(ViPSession vi);
ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[]);
ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                ViPSession vi);
ViStatus viClose(ViObject vi);
ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
// Ends the read or write running on `vi` in another thread at once (it returns
// VI_ERROR_ABORT), and every transfer after it: the link is given up, the session is good
// only for viClose. Safe to call from any thread; `degree` and `jobId` are VI_NULL.
ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
// Device clear: the instrument forgets the input it has not worked through and the reply it
// has not sent yet (VXI-11 device_clear, the USBTMC clear request); on byte streams (serial
// lines, raw sockets) the bytes that have arrived but were not read are dropped.
ViStatus viClear(ViSession vi);
}
