// The module's knowledge of wheel base models, steering wheels and pedals:
// how the driver package's registry codes become the model enumerations,
// which model has which feature, and the product names of each model.
// Every part of the module that decides by model asks these functions
// instead of testing values itself.
//
// Everything here lives in the namespace FSUtility: the conversions, the
// predicates and the product names. Free functions without state or side
// effects, apart from the trace of the name functions when refused.
// Comparisons are on signed 32-bit values unless a function says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "../device/FSDeviceInfo.h"
#include "../platform/FSPlatformTypes.h"

namespace FSUtility {

// Conversions from the driver's registry codes.

// "WheelType" code to model; code 17 is told apart by the base type (taken
// as unsigned). Unknown codes give FS_WHEELTYPE_UNINITIALIZED.
FS_WHEELTYPE WheelTypeFromRegistry(int32_t WheelTypeCode, int32_t BaseType);

// "RimType" code to steering wheel; code 24 gives 23, which has no member
// and is kept as it is. Unknown codes give FS_WHEEL_SWTYPE_UNINITIALIZED.
FS_WHEEL_SWTYPE SteeringWheelTypeFromRimType(int32_t RimTypeCode);

// Pedals from bits 0x02 and 0x20 of the system configuration word.
// FS_PEDALSTYPE_ANALOG when neither is set: the sign to read the pedals code
// (PedalsTypeFromRegistry) instead.
FS_PEDALSTYPE PedalsTypeFromSystemConfig(uint32_t SystemConfig);

// "PedalsType" code to model; only the low byte of the code counts.
FS_PEDALSTYPE PedalsTypeFromRegistry(int32_t PedalsTypeCode);

// Wheel base predicates and values.

// Bases with the extended steering range (and 16-bit constant force).
bool IsWheelBaseExtendedRange(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType);
// Bases whose system report carries the fields read from it.
bool IsWheelTypeSystemReportCapable(FS_WHEELTYPE WheelType);
// Bases that report a steering wheel at all.
bool IsWheelTypeWithSteeringWheel(FS_WHEELTYPE WheelType);
// Bases that keep machine-wide copies of some settings (with the next one).
bool IsWheelTypeGlobalSettingsGroup(FS_WHEELTYPE WheelType);
bool IsWheelBaseDudV25Group(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType);
// Rev LEDs on the wheel base itself.
int32_t WheelBaseRevLedsCountGet(FS_WHEELTYPE WheelType);
// Maximum steering range in degrees.
int32_t WheelBaseMaxRotationGet(FS_WHEELTYPE WheelType);
// Whether Value is the automatic marker of the tuning menu steering value.
bool IsTuningMenuSenAuto(int32_t Value, FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType);
// Whether the base's firmware offers the tuning menu's auto setup. Firmware
// is the main firmware; its fields are compared as unsigned 16-bit values.
bool HasSetupAuto(FS_WHEELTYPE WheelType, FS_WHEEL_BASETYPE BaseType,
                  FS_FIRMWARE_VERSION Firmware);

// Steering wheel predicates. ButtonModuleConnected is the byte
// IsButtonModuleConnected of the device information record: it counts only
// when it is exactly 1.
bool SteeringWheelHasRevLedsRGB(FS_WHEEL_SWTYPE SteeringWheelType,
                                uint8_t ButtonModuleConnected);
bool SteeringWheelHasSevenSegmentOLED(FS_WHEEL_SWTYPE SteeringWheelType,
                                      uint8_t ButtonModuleConnected);
bool SteeringWheelHasButtonLeds(FS_WHEEL_SWTYPE SteeringWheelType);
bool SteeringWheelHasRumbleMotors(FS_WHEEL_SWTYPE SteeringWheelType);
bool SteeringWheelHasRevLedTranslator(FS_WHEEL_SWTYPE SteeringWheelType);
bool SteeringWheelTakesButtonModule(FS_WHEEL_SWTYPE SteeringWheelType);
bool SteeringWheelHasConfigExtFlag(FS_WHEEL_SWTYPE SteeringWheelType);

// Product names. Each writes the name, terminated and at most
// FS_PRODUCT_NAME_LENGTH wide characters long including the terminator,
// into the caller's buffer *lpProductNameOut and answers true. A null
// buffer (*lpProductNameOut) is traced ("... NULL == *lpProductNameOut")
// and answers false; so is a null lpProductNameOut itself, traced as
// "... NULL == lpProductNameOut", without being read through.
constexpr size_t FS_PRODUCT_NAME_LENGTH = 512;

bool PedalsProductNameGet(FS_PEDALSTYPE PedalsType, FS_WCHAR** lpProductNameOut);
bool WheelBaseProductNameGet(FS_WHEELTYPE WheelType, FS_WCHAR** lpProductNameOut);
// With bButtonModule the button module's name, whatever the type.
bool WheelRimProductNameGet(FS_WHEEL_SWTYPE SteeringWheelType, FS_WCHAR** lpProductNameOut,
                            bool bButtonModule);
// Names of the sub-types of the Formula V1, Formula V2 and P1 steering wheels.
bool WheelRimFormV1TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut);
bool WheelRimFormV2TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut);
bool WheelRimP1TypeProductNameGet(int32_t SubType, FS_WCHAR** lpProductNameOut);

}  // namespace FSUtility
