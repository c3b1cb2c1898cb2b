/*
 * Converts between the little-endian bytes of PTP datasets and Qt values, and turns protocol codes
 * into readable names. The wider readers are built on readUInt8(), which gives 0 outside the data,
 * so they need no bounds checks of their own, but missing bytes look like zeros to a caller.
 * Readers with an offset pointer move it past what they consumed, so a dataset is decoded by
 * calling them in field order with one shared variable. The name functions search constant tables
 * that must stay sorted by code.
 */
#include "spindora/camera/TwPtpCodes.h"

#include <QList>

#include <algorithm>
#include <iterator>

namespace {

// One row of a name table. Rows must rise by code, since lookup() does a binary search: a row out
// of place may not be found, or may hide others. Gaps are allowed and lead to the "Unknown" text.
struct CodeName {
    quint16 code;
    // Has to be Latin-1, as named() converts it that way. A "?" counts as a known name, so
    // operationName(0x9052) returns "?" and not the unknown text. Names are not unique either:
    // "GetObject" stands at both 0x1009 and 0x9104, so a logged name alone does not identify the
    // code.
    const char* name;
};

// The names are protocol identifiers written to the log, not texts for the user.
const CodeName operationNames[] = {
    {0x1001, "GetDeviceInfo"},
    {0x1002, "OpenSession"},
    {0x1003, "CloseSession"},
    {0x1004, "GetStorageIDs"},
    {0x1005, "GetStorageInfo"},
    {0x1006, "GetNumObjects"},
    {0x1007, "GetObjectHandles"},
    {0x1008, "GetObjectInfo"},
    {0x1009, "GetObject"},
    {0x100A, "GetThumb"},
    {0x100B, "DeleteObject"},
    {0x100C, "SendObjectInfo"},
    {0x100D, "SendObject"},
    {0x100E, "InitiateCapture"},
    {0x100F, "FormatStore"},
    {0x1014, "GetDevicePropDesc"},
    {0x1015, "GetDevicePropValue"},
    {0x1016, "SetDevicePropValue"},
    {0x101B, "GetPartialObject"},
    {0x9001, "GetPartialObjectInfo"},
    {0x9002, "SetObjectArchive"},
    {0x9003, "KeepDeviceOn"},
    {0x9004, "LockDeviceUI"},
    {0x9005, "UnlockDeviceUI"},
    {0x9006, "GetObjectHandleByName"},
    {0x9008, "InitiateReleaseControl"},
    {0x9009, "TerminateReleaseControl"},
    {0x900A, "TerminatePlaybackMode"},
    {0x900B, "ViewfinderOn"},
    {0x900C, "ViewfinderOff"},
    {0x900D, "DoAeAfAwb"},
    {0x900E, "GetCustomizeSpec"},
    {0x900F, "GetCustomizeItemInfo"},
    {0x9010, "GetCustomizeData"},
    {0x9011, "SetCustomizeData"},
    {0x9012, "GetCaptureStatus"},
    {0x9013, "CheckEvent"},
    {0x9014, "FocusLock"},
    {0x9015, "FocusUnlock"},
    {0x9016, "GetLocalReleaseParam"},
    {0x9017, "SetLocalReleaseParam"},
    {0x9018, "AskAboutPcEvf"},
    {0x9019, "SendPartialObject"},
    {0x901A, "InitiateCaptureInMemory"},
    {0x901B, "GetPartialObjectEx"},
    {0x901C, "SetObjectTime"},
    {0x901D, "GetViewfinderImage"},
    {0x901E, "GetObjectAttributes"},
    {0x901F, "ChangeUSBProtocol"},
    {0x9020, "GetPartialObjectEx"},
    {0x9021, "GetChanges"},
    {0x9022, "InitiateDirectTransfer"},
    {0x9023, "TerminateDirectTransfer"},
    {0x9024, "SendObjectInfoByPath"},
    {0x9025, "SendObjectByPath"},
    {0x9026, "InitiateDirectTansferEx"},
    {0x9027, "GetAncillaryObjectHandles"},
    {0x9028, "GetTreeInfo"},
    {0x9029, "GetTreeSize"},
    {0x902A, "NotifyProgress"},
    {0x902B, "NotifyCancelAccepted"},
    {0x902D, "GetDirectory"},
    {0x9030, "SetPairingInfo"},
    {0x9031, "GetPairingInfo"},
    {0x9032, "DeletePairingInfo"},
    {0x9033, "GetMACAddress"},
    {0x9034, "SetDisplayMonitor"},
    {0x9035, "PairingComplete"},
    {0x9036, "GetWirelessMAXChannel"},
    {0x9052, "?"},
    {0x9053, "?"},
    {0x9057, "?"},
    {0x9058, "?"},
    {0x9059, "?"},
    {0x905A, "?"},
    {0x905F, "?"},
    {0x90C0, "InitiateCaptureRecInSdram"},
    {0x90C1, "AfDrive"},
    {0x90C2, "ChangeCameraMode"},
    {0x90C3, "DeleteImagesInSdram"},
    {0x90C4, "GetLargeThumb"},
    {0x90C7, "GetEvent"},
    {0x90C8, "DeviceReady"},
    {0x90C9, "SetPreWbData"},
    {0x90CA, "GetVendorPropCodes"},
    {0x90CB, "AfAndCaptureRecInSdram"},
    {0x90CC, "GetPicCtrlData"},
    {0x90CD, "SetPicCtrlData"},
    {0x90CE, "DeleteCustomPicCtrl"},
    {0x90CF, "GetPicCtrlCapability"},
    {0x9101, "GetStorageIDs"},
    {0x9102, "GetStorageInfo"},
    {0x9103, "GetObjectInfo"},
    {0x9104, "GetObject"},
    {0x9105, "DeleteObject"},
    {0x9106, "FormatStore"},
    {0x9107, "GetPartialObject"},
    {0x9108, "GetDeviceInfoEx"},
    {0x9109, "GetObjectInfoEx"},
    {0x910A, "GetThumbEx"},
    {0x910B, "GetDeviceInfoEx"},
    {0x910C, "SetObjectAttributes"},
    {0x910E, "SetObjectTime"},
    {0x910F, "RemoteRelease"},
    {0x9110, "SetDevicePropValueEx"},
    {0x9113, "GetRemoteMode"},
    {0x9114, "SetRemoteMode"},
    {0x9115, "SetEventMode"},
    {0x9116, "GetEvent"},
    {0x9117, "TransferComplete"},
    {0x9118, "CancelTransfer"},
    {0x9119, "ResetTransfer"},
    {0x911A, "PCHDDCapacity"},
    {0x911B, "SetUILock"},
    {0x911C, "ResetUILock"},
    {0x911D, "KeepDeviceOn"},
    {0x911E, "SetNullPacketMode"},
    {0x911F, "UpdateFirmware"},
    {0x9120, "Transfer Complete"},
    {0x9121, "Cancel Transfer"},
    {0x9127, "RequestDevPropValue"},
    {0x9128, "RemoteReleaseOn"},
    {0x9129, "RemoteReleaseOff"},
    {0x912B, "ChangePhotoStatIoMode"},
    {0x912C, "GetPartialObjectEx"},
    {0x912D, "?"},
    {0x912E, "?"},
    {0x912F, "?"},
    {0x9130, "RestMirrorLockupState"},
    {0x9131, "PopupBuiltinFlash"},
    {0x9132, "EndGetPartialObjectEx"},
    {0x9133, "MovieSelectSwOn"},
    {0x9134, "MovieSelectSwOff"},
    {0x9135, "?"},
    {0x9136, "?"},
    {0x9137, "?"},
    {0x9138, "?"},
    {0x9139, "?"},
    {0x913A, "?"},
    {0x913B, "?"},
    {0x913C, "?"},
    {0x9153, "getViewfinderData"},
    {0x9154, "DoAf"},
    {0x9155, "DriveLens"},
    {0x9157, "ClickWB"},
    {0x9158, "Zoom"},
    {0x9159, "ZoomPosition"},
    {0x915A, "SetLiveAfFrame"},
    {0x9160, "AfCancel"},
    {0x91F0, "?"},
    {0x91F1, "?"},
    {0x91FE, "FAPIMessageRX"},
    {0x91FF, "FAPIMessageTX"},
    {0x9201, "StartLiveView"},
    {0x9202, "EndLiveView"},
    {0x9203, "GetLiveViewImage"},
    {0x9204, "MfDrive"},
    {0x9205, "ChangeAfArea"},
    {0x9206, "AfDriveCancel"},
    {0x9207, "InitiateCaptureRecInMedia"},
    {0x9209, "GetVendorStorageIDs"},
    {0x920A, "StartMovieRecInCard"},
    {0x920B, "EndMovieRec"},
    {0x9801, "MTP_GetObjectPropsSupported"},
    {0x9802, "MTP_GetObjectPropDesc"},
    {0x9803, "MTP_GetObjectPropValue"},
    {0x9804, "MTP_SetObjectPropValue"},
    {0x9805, "MTP_GetObjectPropList"},
};
// New rows belong at their place in code order, with the 0xA000 codes after the 0x2000 ones. A
// code in a gap is reported as a number: 0xA00D falls between 0xA00C and 0xA00E and becomes
// "Unknown response 0xa00d".
const CodeName responseNames[] = {
    {0x2000, "Undefined"},
    {0x2001, "OK"},
    {0x2002, "General Error"},
    {0x2003, "Session Not Open"},
    {0x2004, "Invalid TransactionID"},
    {0x2005, "Operation Not Supported"},
    {0x2006, "Parameter Not Supported"},
    {0x2007, "Incomplete Transfer"},
    {0x2008, "Invalid StorageID"},
    {0x2009, "Invalid ObjectHandle"},
    {0x200A, "DeviceProp Not Supported"},
    {0x200B, "Invalid ObjectFormatCode"},
    {0x200C, "Store Full"},
    {0x200D, "Object WriteProtected"},
    {0x200E, "Store Read-Only"},
    {0x200F, "Access Denied"},
    {0x2010, "No Thumbnail Present"},
    {0x2011, "SelfTest Failed"},
    {0x2012, "Partial Deletion"},
    {0x2013, "Store Not Available"},
    {0x2014, "Specification By Format Unsupported"},
    {0x2015, "No Valid ObjectInfo"},
    {0x2016, "Invalid Code Format"},
    {0x2017, "Unknown Vendor Code"},
    {0x2018, "Capture Already Terminated"},
    {0x2019, "Device Busy"},
    {0x201A, "Invalid ParentObject"},
    {0x201B, "Invalid DeviceProp Format"},
    {0x201C, "Invalid DeviceProp Value"},
    {0x201D, "Invalid Parameter"},
    {0x201E, "Session Already Open"},
    {0x201F, "Transaction Cancelled"},
    {0x2020, "Specification of Destination Unsupported"},
    {0xA001, "Hardware_Error"},
    {0xA002, "Out_of_Focus"},
    {0xA003, "Change_CameraMode_Failed"},
    {0xA004, "Invalid_Status"},
    {0xA005, "Set_Property_Not_Support"},
    {0xA006, "Wb_Preset_Error"},
    {0xA007, "Dust_Reference_Error"},
    {0xA008, "Shutter_Speed_Bulb"},
    {0xA009, "MirrorUp_Sequence"},
    {0xA00A, "CameraMode_Not_Adjust_Fnumber"},
    {0xA00B, "Not_LiveView"},
    {0xA00C, "MfDrive_Step_End"},
    {0xA00E, "MfDrive_Step_ Insufficiency"},
    {0xA021, "Store_Error"},
    {0xA022, "Store_Unformatted"},
    {0xA101, "Battery low"},
    {0xA102, "Not Ready"},
    {0xA801, "Invalid_ObjectPropCode"},
    {0xA802, "Invalid_ObjectProp_Format"},
};
const CodeName eventNames[] = {
    {0x4000, "Undefined"},
    {0x4001, "CancelTransaction"},
    {0x4002, "ObjectAdded"},
    {0x4003, "ObjectRemoved"},
    {0x4004, "StoreAdded"},
    {0x4005, "StoreRemoved"},
    {0x4006, "DevicePropChanged"},
    {0x4007, "ObjectInfoChanged"},
    {0x4008, "DeviceInfoChanged"},
    {0x4009, "RequestObjectTransfer"},
    {0x400A, "StoreFull"},
    {0x400B, "DeviceReset"},
    {0x400C, "StorageInfoChanged"},
    {0x400D, "CaptureComplete"},
    {0x400E, "UnreportedStatus"},
    {0xC101, "ObjectAddedInSdram"},
    {0xC102, "CaptureCompleteRecInSdram"},
    {0xC103, "PreviewImageAdded"},
    {0xC104, "PreviewImageAddedInSdram"},
    {0xC105, "RecordingInterrupted"},
};
// Some settings occur in both number ranges: 0x5017 and 0xD037 are both called "EffectMode". Code
// that has to tell them apart must compare the numbers.
const CodeName propertyNames[] = {
    {0x5000, "Undefined"},
    {0x5001, "BatteryLevel"},
    {0x5002, "FunctionalMode"},
    {0x5003, "ImageSize"},
    {0x5004, "CompressionSetting"},
    {0x5005, "WhiteBalance"},
    {0x5006, "RGB Gain"},
    {0x5007, "F-Number"},
    {0x5008, "FocalLength"},
    {0x5009, "FocusDistance"},
    {0x500A, "FocusMode"},
    {0x500B, "ExposureMeteringMode"},
    {0x500C, "FlashMode"},
    {0x500D, "ExposureTime"},
    {0x500E, "ExposureProgramMode"},
    {0x500F, "ExposureIndex"},
    {0x5010, "ExposureBiasCompensation"},
    {0x5011, "DateTime"},
    {0x5012, "CaptureDelay"},
    {0x5013, "StillCaptureMode"},
    {0x5014, "Contrast"},
    {0x5015, "Sharpness"},
    {0x5016, "DigitalZoom"},
    {0x5017, "EffectMode"},
    {0x5018, "BurstNumber"},
    {0x5019, "BurstInterval"},
    {0x501A, "TimelapseNumber"},
    {0x501B, "TimelapseInterval"},
    {0x501C, "FocusMeteringMode"},
    {0x501D, "UploadURL"},
    {0x501E, "Artist"},
    {0x501F, "CopyrightInfo"},
    {0xD015, "ResetShootingMenu"},
    {0xD017, "WbTuneAuto"},
    {0xD018, "WbTuneIncandescent"},
    {0xD019, "WbTuneFluorescent"},
    {0xD01A, "WbTuneSunny"},
    {0xD01B, "WbTuneFlash"},
    {0xD01C, "WbTuneCloudy"},
    {0xD01D, "WbTuneShade"},
    {0xD01F, "WbPresetDataNo"},
    {0xD025, "WbPresetDataValue0"},
    {0xD026, "WbPresetDataValue1"},
    {0xD032, "ColorSpace"},
    {0xD036, "VideoMode"},
    {0xD037, "EffectMode"},
    {0xD054, "ISOAutoControl"},
    {0xD056, "ExposureEVStep"},
    {0xD05D, "AfAtLiveView"},
    {0xD061, "AfModeAtLiveView"},
    {0xD066, "AutoOffTime"},
    {0xD06B, "NoiseReduction"},
    {0xD070, "NoiseReductionHiIso"},
    {0xD078, "BracketingType"},
    {0xD08A, "EnableShutter"},
    {0xD08F, "ImageSensorCleaning"},
    {0xD090, "CommentString"},
    {0xD091, "EnableComment"},
    {0xD092, "OrientationSensorMode"},
    {0xD0A0, "MovieRecordScreenSize"},
    {0xD0A2, "MovieRecordMicrophoneLevel"},
    {0xD0A4, "MovieRecProhibitionCondition"},
    {0xD0C0, "EnableBracketing"},
    {0xD0C1, "AEBracketingStep"},
    {0xD0C2, "AEBracketingPattern"},
    {0xD0C3, "AEBracketingCount"},
    {0xD0C4, "WBBracketingStep"},
    {0xD0C5, "WBBracketingPattern"},
    {0xD0C6, "ADLBracketingPattern"},
    {0xD0E0, "LensID"},
    {0xD0E1, "LensSort"},
    {0xD0E2, "LensType"},
    {0xD0E3, "LensFocalMin"},
    {0xD0E4, "LensFocalMax"},
    {0xD0E5, "LensApatureMin"},
    {0xD0E6, "LensApatureMax"},
    {0xD0F8, "AutoDistortion"},
    {0xD0F9, "SceneMode"},
    {0xD100, "ShutterSpeed"},
    {0xD101, "ExternalDC-IN"},
    {0xD102, "WarningStatus"},
    {0xD103, "RemainingExposure"},
    {0xD104, "AFLockStatus"},
    {0xD105, "AELockStatus"},
    {0xD106, "FVLockStatus"},
    {0xD108, "FocusArea"},
    {0xD109, "FlexibleProgram"},
    {0xD10A, "ExposureStatus"},
    {0xD10B, "RecordingMedia"},
    {0xD10E, "Orientation"},
    {0xD120, "ExternalSpeedLightExist"},
    {0xD121, "ExternalSpeedLightStatus"},
    {0xD122, "ExternalSpeedLightSort"},
    {0xD124, "FlashCompensation"},
    {0xD125, "NewExternalSpeedLightMode"},
    {0xD126, "InternalFlashCompensation"},
    {0xD130, "HDRMode"},
    {0xD131, "HDREv"},
    {0xD132, "HDRSmoothing"},
    {0xD14E, "Active-D-Lighting"},
    {0xD14F, "WbTuneFluorescentType"},
    {0xD161, "AFModeSelect"},
    {0xD164, "ISOAutoShutterTime"},
    {0xD16A, "ISOAutoSetting"},
    {0xD16B, "RemoteControlDelay"},
    {0xD16D, "InternalFlashManual"},
    {0xD183, "ISOAutoHighLimit"},
    {0xD1A2, "LiveViewStatus"},
    {0xD1A3, "LiveViewImageZoomRatio"},
    {0xD1A4, "LiveViewProhibitionCondition"},
    {0xD1B0, "ExposureDisplayStatus"},
    {0xD1B1, "ExposureIndicateStatus"},
    {0xD1B2, "InfoDisplayErrorStatus"},
    {0xD1B3, "ExposureIndicateLightup"},
    {0xD1B4, "ContinuousShootingCount"},
    {0xD1B5, "AutoSceneModeStatus"},
    {0xD1C0, "InternalFlashPopup"},
    {0xD1C1, "InternalFlashStatus"},
    {0xD1F0, "ApplicationMode"},
    {0xD1F1, "ExposureRemainig"},
    {0xD200, "ActivePicCtrlItem"},
    {0xD201, "ChangePicCtrlItem"},
    {0xD303, "UseDeviceStageFlag"},
    {0xD406, "SessionInitiatorVersionInfo"},
    {0xD407, "PerceivedDeviceType"},
};
// 0xB102 to 0xB105 share one text, so formatName() does not distinguish them.
const CodeName formatNames[] = {
    {0x3000, "Undefined"},
    {0x3001, "Association"},
    {0x3002, "Script"},
    {0x3003, "Executable"},
    {0x3004, "Text"},
    {0x3005, "HTML"},
    {0x3006, "DPOF"},
    {0x3007, "AIFF"},
    {0x3008, "WAV"},
    {0x3009, "MP3"},
    {0x300A, "AVI"},
    {0x300B, "MPEG"},
    {0x300C, "ASF"},
    {0x300D, "MOV"},
    {0x3800, "Undefined image"},
    {0x3801, "EXIF/JPEG"},
    {0x3802, "TIFF/EP"},
    {0x3803, "FlashPix"},
    {0x3804, "BMP"},
    {0x3805, "CIFF"},
    {0x3807, "GIF"},
    {0x3808, "JFIF"},
    {0x3809, "PCD"},
    {0x380A, "PICT"},
    {0x380B, "PNG"},
    {0x380D, "TIFF"},
    {0x380E, "TIFF/IT"},
    {0x380F, "JPEG2000 Baseline"},
    {0x3810, "JPEG2000 Extended"},
    {0xB101, "Canon CRW"},
    {0xB102, "Canon ??"},
    {0xB103, "Canon ??"},
    {0xB104, "Canon ??"},
    {0xB105, "Canon ??"},
};

// Finds the name for code, or returns nullptr. The array is taken by reference so that its length
// N is deduced and a new row needs no count to be adjusted.
template <size_t N>
const char* lookup(const CodeName (&table)[N], quint16 code)
{
    const auto found = std::lower_bound(std::begin(table), std::end(table), code,
                                        [](const CodeName& entry, quint16 c) { return entry.code < c; });
    // lower_bound gives the first row whose code is not smaller, which need not be a match: 0x1010
    // leads to the row of 0x1014 and is rejected. For a code above the last row it gives the end,
    // so that test has to come before the row is read.
    return found != std::end(table) && found->code == code ? found->name : nullptr;
}

// Picks the name found by lookup(), or fills the code into the unknown text, which must contain
// %1. The number is written in lower-case hexadecimal, at least four characters wide and padded
// with blanks: 0x90FF gives "Unknown command 0x90ff".
QString named(const char* name, const char* unknown, quint16 code)
{
    if (name)
        return QString::fromLatin1(name);
    return QString::fromLatin1(unknown).arg(code, 4, 16, QLatin1Char(' '));
}

// The index is the bit number tested in liveViewProhibitionText(). The reserved entries therefore
// have to stay, or each later text would move to a wrong bit. With the fixed size of 21, a text
// left out would also leave a null pointer at the end.
const char* const prohibitionTexts[21] = {
    "The recording destination is the CF",
    "(Reserved)",
    "Sequence error",
    "(Reserved)",
    "Fully pressed button error\t",
    "The aperture value is being set by the lens aperture ring.",
    "Bulb error",
    "During cleaning mirror-up operation",
    "During insufficiency of battery",
    "TTL error",
    "(Reserved)",
    "A non-CPU lens is mounted and the exposure mode is not M.",
    "There is an image whose recording destination is SDRAM.",
    "(Reserved)",
    "Card is not inserted",
    "Capture time passed",
    "The shooting mode is EFFECTS",
    "The Live view cannot be started when the temperature rises",
    "Card protected",
    "Card error",
    "Card unformatted",
};

} // namespace

// The base of the other readers: an offset that is negative or past the end gives 0 instead of an
// access outside the array. The cast keeps bytes from 0x80 up positive, because char may be
// signed.
quint8 readUInt8(const QByteArray& data, int offset)
{
    return offset >= 0 && offset < data.size() ? quint8(data.at(offset)) : 0;
}

// Low byte first: the bytes 14 10 give 0x1014. If only the low byte is present, the high one
// counts as 0.
quint16 readUInt16(const QByteArray& data, int offset)
{
    return quint16(readUInt8(data, offset) | (readUInt8(data, offset + 1) << 8));
}

// Both halves are widened before the shift. A quint16 would be promoted to int, and a half of
// 0x8000 or more shifted by 16 would run into the sign bit.
quint32 readUInt32(const QByteArray& data, int offset)
{
    return quint32(readUInt16(data, offset)) | (quint32(readUInt16(data, offset + 2)) << 16);
}

// The upper half must be 64 bits wide before it is shifted, because shifting a 32-bit value by 32
// is undefined.
quint64 readUInt64(const QByteArray& data, int offset)
{
    return quint64(readUInt32(data, offset)) | (quint64(readUInt32(data, offset + 4)) << 32);
}

// Reads a string made of a count byte and that many 16-bit units, the terminating zero included.
// The bytes 03 48 00 69 00 00 00 give "Hi" and move the offset by 7. Without an offset pointer,
// reading starts at 0.
QString readPtpString(const QByteArray& data, int* offset)
{
    const int start = offset ? *offset : 0;
    const int count = readUInt8(data, start);
    QString text;
    // The count byte holds at most 255, so the loop is bounded whatever the data claims.
    for (int i = 0; i < count; ++i) {
        const quint16 unit = readUInt16(data, start + 1 + 2 * i);
        // Drops the terminator, and also the zeros that readUInt16() supplies once the data has
        // ended.
        if (unit != 0)
            text.append(QChar(unit));
    }
    // Moves by the claimed count even if the data is shorter, so the offset may end up past the
    // end; later reads then give zeros. An empty string with count 0 takes just its count byte.
    if (offset)
        *offset = start + 1 + 2 * count;
    return text;
}

// The counterpart of readPtpString(): text longer than ptpStringMaxUnits is cut, and a terminating
// zero is added and counted. That limit must not exceed 254, since the count with the terminator
// has to fit into one byte.
QByteArray writePtpString(const QString& text)
{
    const QString cut = text.left(ptpStringMaxUnits);
    QByteArray bytes;
    // The exact final size: one count byte plus two bytes for each unit and the terminator, so 7
    // for "Hi".
    bytes.reserve(1 + 2 * (cut.size() + 1));
    bytes.append(char(cut.size() + 1));
    for (const QChar c : cut) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

// Gives the encoded size in bytes, which also serves as the step between values in a dataset. A
// result of 0 marks a datatype that cannot be decoded, and callers rely on it to skip such values.
int ptpValueSize(quint16 datatype)
{
    switch (datatype) {
    case PtpDataType::Int8:
    case PtpDataType::UInt8:
        return 1;
    case PtpDataType::Int16:
    case PtpDataType::UInt16:
        return 2;
    case PtpDataType::Int32:
    case PtpDataType::UInt32:
        return 4;
    case PtpDataType::Int64:
    case PtpDataType::UInt64:
        return 8;
    case PtpDataType::Int128:
    case PtpDataType::UInt128:
        return 16;
    case PtpDataType::String:
        // An upper limit and not a real length: 255 units and the count byte take 1 + 2 * 255 =
        // 511 bytes. It suits a receive limit, but not stepping through data, which is why strings
        // are treated separately in the functions below.
        return 512;
    default:
        return 0;
    }
}

// Decodes one value and moves the offset past it; with a null pointer it reads at 0. Types of up
// to 32 bits become int, except UInt32, which becomes uint, and the wider ones become qint64 or
// quint64. writePtpValue() chooses its conversion by this variant type.
QVariant readPtpValue(const QByteArray& data, quint16 datatype, int* offset)
{
    const int at = offset ? *offset : 0;
    QVariant value;
    switch (datatype) {
    case PtpDataType::Int8:
        // The cast to the signed type of the same width restores the sign before widening: byte
        // 0xFF becomes -1 here and 255 as UInt8. The 16-bit and 32-bit cases work alike.
        value = int(qint8(readUInt8(data, at)));
        break;
    case PtpDataType::UInt8:
        value = int(readUInt8(data, at));
        break;
    case PtpDataType::Int16:
        value = int(qint16(readUInt16(data, at)));
        break;
    case PtpDataType::UInt16:
        value = int(readUInt16(data, at));
        break;
    case PtpDataType::Int32:
        value = int(qint32(readUInt32(data, at)));
        break;
    case PtpDataType::UInt32:
        // Stored unsigned, because int could not hold values above 2147483647.
        value = uint(readUInt32(data, at));
        break;
    // The 128-bit types: the lower eight bytes, where writePtpValue puts the value, so that it
    // reads back the same.
    case PtpDataType::Int64:
    case PtpDataType::Int128:
        value = qint64(readUInt64(data, at));
        break;
    case PtpDataType::UInt64:
    case PtpDataType::UInt128:
        value = quint64(readUInt64(data, at));
        break;
    // Returns early, since readPtpString() has already worked out the end from the real length.
    // The common step below would add 512 instead.
    case PtpDataType::String: {
        int next = at;
        value = readPtpString(data, &next);
        if (offset)
            *offset = next;
        return value;
    }
    // The length of such a value is unknown, so the offset stays where it was and the invalid
    // variant is the only sign for the caller.
    default:
        return QVariant();
    }
    // Moves by the full encoded size, so a 128-bit value takes 16 bytes although only eight are
    // decoded.
    if (offset)
        *offset = at + ptpValueSize(datatype);
    return value;
}

// Encodes a value little-endian in the exact size of the datatype; 280 as UInt16 gives the bytes
// 18 01. Values are expected to fit, as higher bits are cut off: 300 as UInt8 becomes 2C.
QByteArray writePtpValue(const QVariant& value, quint16 datatype)
{
    // Handled first, because the 512 that ptpValueSize() gives for a string is no size to encode
    // with.
    if (datatype == PtpDataType::String)
        return writePtpString(value.toString());
    const int size = ptpValueSize(datatype);
    // A datatype without a known size gives an empty array, which callers can tell from an encoded
    // value, as that has at least one byte.
    if (datatype > PtpDataType::UInt128 || size == 0)
        return QByteArray();
    // Negative numbers keep their two's complement bits.
    const quint64 bits = value.type() == QVariant::ULongLong || value.type() == QVariant::UInt
        ? value.toULongLong() : quint64(value.toLongLong());
    // Starts with zeros, so the upper eight bytes of a 128-bit type need no step of their own. For
    // an Int16, -2 was widened to 64 bits above, and its two lowest bytes FE FF are what gets
    // stored.
    QByteArray bytes(size, '\0');
    // The stop at 8 matters for the 16-byte types: shifting a 64-bit value by 64 or more is
    // undefined.
    for (int i = 0; i < size && i < 8; ++i)
        bytes[i] = char((bits >> (8 * i)) & 0xFF);
    return bytes;
}

// Reads a 32-bit count followed by that many 16-bit codes: 02 00 00 00 14 10 15 10 gives 0x1014
// and 0x1015 and moves the offset by 8. Unlike in the other readers, the offset pointer must not
// be null.
QList<quint16> readPtpCodeArray(const QByteArray& data, int* offset)
{
    int at = *offset;
    const quint32 count = readUInt32(data, at);
    at += 4;
    QList<quint16> codes;
    // Stop where the data ends: a claimed count beyond it is a broken dataset, not a reason to spin.
    const qint64 available = qMax(0, data.size() - at) / 2;
    // Compared in 64 bits, because the count can exceed the range of int. With a count of 1000 and
    // 6 bytes left, three codes are read.
    const qint64 n = qMin<qint64>(count, available);
    for (qint64 i = 0; i < n; ++i)
        codes.append(readUInt16(data, at + int(2 * i)));
    *offset = int(qMin<qint64>(qint64(at) + 2 * qint64(count), qint64(qMax(at, data.size()))));
    // The offset has moved by the claimed count but no further than the end of the data, so a
    // field after a broken array reads as zeros. If the count itself already ran past the end, the
    // offset stays behind the count and does not jump back.
    return codes;
}

// The search goes by number alone and knows nothing of the camera's make, so a vendor code gets
// the name listed here whichever camera sent it.
QString operationName(quint16 code)
{
    return named(lookup(operationNames, code), "Unknown command 0x%1", code);
}

// Takes the code from an answer: 0x2001 gives "OK" and 0x2019 "Device Busy".
QString responseName(quint16 code)
{
    return named(lookup(responseNames, code), "Unknown response 0x%1", code);
}

QString eventName(quint16 code)
{
    return named(lookup(eventNames, code), "Unknown event 0x%1", code);
}

QString propertyName(quint16 code)
{
    return named(lookup(propertyNames, code), "Unknown property 0x%1", code);
}

QString formatName(quint16 code)
{
    return named(lookup(formatNames, code), "Unknown format 0x%1", code);
}

// Lists a text for each set bit, joined by commas; no bits give an empty string. For 0x40004, bits
// 18 and 2 are set and the result is "Card protected, Sequence error". The texts are fixed English
// and are not passed through translation.
QString liveViewProhibitionText(quint32 bits)
{
    QStringList texts;
    // Goes from the highest bit down, so the card problems in bits 18 to 20 come first. The start
    // must match the last index of prohibitionTexts; bits from 21 up have no text and are ignored.
    for (int bit = 20; bit >= 0; --bit)
        if (bits & (1u << bit))
            texts << QString::fromLatin1(prohibitionTexts[bit]);
    return texts.join(QStringLiteral(", "));
}
