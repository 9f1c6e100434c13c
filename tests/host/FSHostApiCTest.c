/* The C entry points used from C: the header compiles as strict C, the
 * program links against the shared library, and the calls a host makes work
 * on the built-in rig. Exits 0 when every check holds. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "host/native/raduvid.h"

/* Counts failed checks instead of stopping at the first. At the end it decides the exit code. */
static int g_Failures = 0;

/* Evaluates Condition exactly once, which matters because most checks contain the call under test.
   Unlike assert it stays active in release builds, and the do/while makes it a single statement. */
#define CHECK(Condition)                                             \
  do {                                                               \
    if (!(Condition)) {                                              \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #Condition); \
      ++g_Failures;                                                  \
    }                                                                \
  } while (0)

/* Device 0 is a set of pedals, device 1 a wheel base whose hardware key holds registry codes. Its
   WheelType 15 is therefore expected to come back as type 14. */
static const char kRig[] =
    "{\"devices\": ["
    " {\"productId\": \"0x6205\"},"
    " {\"productId\": \"0x0006\", \"hardwareKey\": {\"WheelType\": 15, \"BaseType\": 0,"
    "  \"RimType\": 20}}]}";

int main(void) {
  FS_HOST_DEVICE* pDevice = NULL;
  FS_HOST_DEVICE* pReleased = NULL;
  FS_HOST_DEVICE_INFO Info;
  char Name[FS_HOST_NAME_SIZE];
  char Error[256];
  int32_t Count = -1;
  int32_t Index = 0;

  /* The C compiler lays the record out as the library does. */
  CHECK(sizeof(FS_HOST_DEVICE_INFO) == FS_HOST_DEVICE_INFO_SIZE);
  /* These offsets are the binary contract with callers in other languages. Members of the union
     need the sum of two offsets, as offsetof is taken on each struct separately. */
  CHECK(offsetof(FS_HOST_DEVICE_INFO, ProductId) == 0x400);
  CHECK(offsetof(FS_HOST_DEVICE_INFO, DeviceType) == 0x404);
  CHECK(offsetof(FS_HOST_DEVICE_INFO, u) + offsetof(FS_HOST_WHEEL_INFO, BaseType) == 0x418);
  CHECK(offsetof(FS_HOST_DEVICE_INFO, u) + offsetof(FS_HOST_WHEEL_INFO, SteeringWheelType) ==
        0x41C);
  CHECK(offsetof(FS_HOST_DEVICE_INFO, u) + offsetof(FS_HOST_WHEEL_INFO, DeviceConfigExt) ==
        0x462);
  /* The function answers from the library, the constant comes from the header compiled here, so a
     mismatched pair shows up at once. */
  CHECK(FSHostAbiVersionGet() == FS_HOST_ABI_VERSION);

  /* "devices" must be a list. The refusal also has to leave a reason in Error. */
  CHECK(FSHostSimulationInstallText("{\"devices\": 5}", Error, sizeof(Error)) ==
        FS_HOST_ERROR_FAILED);
  CHECK(Error[0] != '\0');
  CHECK(FSHostSimulationInstallText(kRig, Error, sizeof(Error)) == FS_HOST_ERROR_SUCCESS);

  /* A host's walk: pedals first, then the wheel base. */
  CHECK(FSHostDeviceEnumerate(0, &pDevice) == FS_HOST_ERROR_SUCCESS);
  CHECK(pDevice != NULL);
  CHECK(FSHostDeviceInfoGet(pDevice, &Info, sizeof(Info)) == FS_HOST_ERROR_SUCCESS);
  CHECK(Info.ProductId == 0x6205);
  CHECK(Info.DeviceType == FS_HOST_DEVICE_TYPE_PEDALS);
  CHECK(Info.DeviceName[0] != 0);
  CHECK(FSHostDeviceRelease(pDevice) == FS_HOST_ERROR_SUCCESS);
  /* The second release of one handle is answered with a code and does no harm. */
  CHECK(FSHostDeviceRelease(pDevice) == FS_HOST_ERROR_INVALID_HANDLE);

  /* Keeps the old value, because the next call overwrites pDevice. */
  pReleased = pDevice;
  CHECK(FSHostDeviceEnumerate(1, &pDevice) == FS_HOST_ERROR_SUCCESS);
  /* A released handle is never handed out again. */
  CHECK(pDevice != pReleased);
  CHECK(FSHostDeviceInfoGet(pReleased, &Info, sizeof(Info)) == FS_HOST_ERROR_INVALID_HANDLE);
  /* Only the wheel base counts, since the pedals were released. The count is compared only if the
     call succeeded. */
  CHECK(FSHostDeviceHeldCountGet(&Count) == FS_HOST_ERROR_SUCCESS && Count == 1);
  /* A rig cannot be replaced while a device is held. The error buffer may be null. */
  CHECK(FSHostSimulationInstallText(kRig, NULL, 0) == FS_HOST_ERROR_NOT_AVAILABLE);
  CHECK(FSHostDeviceInfoGet(pDevice, &Info, sizeof(Info)) == FS_HOST_ERROR_SUCCESS);
  CHECK(Info.ProductId == 0x0006);
  CHECK(Info.DeviceType == FS_HOST_DEVICE_TYPE_WHEELBASE);
  CHECK(Info.u.Wheel.WheelType == 14); /* code 15 */
  CHECK(Info.u.Wheel.BaseType == 0);
  CHECK(Info.u.Wheel.SteeringWheelType == 20);
  CHECK(FSHostSimulationDeviceHandleCountGet(1, &Count) == FS_HOST_ERROR_SUCCESS && Count > 0);
  CHECK(FSHostDeviceInfoGet(pDevice, &Info, sizeof(Info) - 1) == FS_HOST_ERROR_OUT_OF_RANGE);
  CHECK(FSHostDeviceRelease(pDevice) == FS_HOST_ERROR_SUCCESS);
  CHECK(FSHostDeviceHeldCountGet(&Count) == FS_HOST_ERROR_SUCCESS && Count == 0);

  /* Starts from a pointer that is not null, so the check below proves that the failed call cleared
     it. */
  pDevice = (FS_HOST_DEVICE*)&Info;
  CHECK(FSHostDeviceEnumerate(2, &pDevice) == FS_HOST_ERROR_FAILED);
  CHECK(pDevice == NULL);
  CHECK(FSHostDeviceRelease(NULL) == FS_HOST_ERROR_INVALID_HANDLE);

  CHECK(FSHostSteeringWheelNameGet(20, 0, Name, sizeof(Name)) == FS_HOST_ERROR_SUCCESS);
  CHECK(strlen(Name) > 0);
  CHECK(FSHostWheelBaseNameGet(15, Name, sizeof(Name)) == FS_HOST_ERROR_SUCCESS);
  /* Two bytes cannot hold the name; the result is an empty string, not a cut one. */
  CHECK(FSHostPedalsNameGet(3, Name, 2) == FS_HOST_ERROR_OUT_OF_RANGE);
  CHECK(Name[0] == '\0');

  /* Both devices were opened, and are closed again. */
  for (Index = 0; Index < 2; ++Index) {
    CHECK(FSHostSimulationDeviceOpenCountGet(Index, &Count) == FS_HOST_ERROR_SUCCESS);
    /* The open count keeps past openings, while the handle count falls back to 0 once everything
       is closed. */
    CHECK(Count > 0);
    CHECK(FSHostSimulationDeviceHandleCountGet(Index, &Count) == FS_HOST_ERROR_SUCCESS);
    CHECK(Count == 0);
  }

  if (g_Failures != 0) {
    fprintf(stderr, "%d checks failed\n", g_Failures);
    return 1;
  }
  printf("C entry points: all checks passed\n");
  return 0;
}
