// The C entry points of the native library (raduvid.h) that the assembly
// calls. "raduvid" resolves to libraduvid.so on Linux and raduvid.dll on
// Windows.
using System;
using System.Runtime.InteropServices;

namespace VorazovEzorire
{
    internal static class NativeMethods
    {
        internal const string Library = "raduvid";

        // FS_HOST_DEVICE_INFO: 1124 bytes, fields at fixed offsets.
        internal const int DeviceInfoSize = 1124;
        internal const int OffsetProductId = 0x400;
        internal const int OffsetDeviceType = 0x404;
        internal const int OffsetBaseType = 0x418;
        internal const int OffsetSteeringWheelType = 0x41C;

        internal const int DeviceTypeWheelBase = 1;

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int FSHostDeviceEnumerate(int index, out IntPtr device);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int FSHostDeviceInfoGet(IntPtr device, [In, Out] byte[] info,
                                                       uint infoSize);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        internal static extern int FSHostDeviceRelease(IntPtr device);
    }
}
