// The outcome of every step of PTP over USB, below the PTP response codes: what the transfers and
// the container reader can go wrong with. One vocabulary for the channel, the reader and the
// transport above them.
#pragma once

namespace platform {

enum class PtpStatus {
    Ok = 0,
    Timeout,            // the device did not answer within the bound
    Stall,              // the endpoint is halted
    NoDevice,           // the device has gone (unplugged)
    Busy,               // another program holds the interface
    Access,             // no permission to open the device
    Io,                 // any other transfer error
    Overflow,           // the device sent more than the transfer asked for
    NotOpen,            // no channel to the device
    ShortHeader,        // a container ended before its 12-byte header
    BadLength,          // a length field smaller than the header
    TooLong,            // a length beyond the data limit
    ShortData,          // fewer bytes than the length field announced
    LongData,           // more bytes than the length field announced
    WrongType,          // a container of a type not expected at this point
    WrongTransaction,   // a container of another transaction
    NoResponse,         // no response container after the data phase
};

// A short English text for logs ("no device", "timeout", ...).
const char* PtpStatusText(PtpStatus status);

}  // namespace platform
