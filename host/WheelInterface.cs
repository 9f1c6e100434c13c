using System;

namespace VorazovEzorire
{
    // Finds one attached wheel base and keeps it until Release. There is no
    // finalizer: a held device is given back only by Release.
    //
    // To be called from one thread at a time; no lock is taken.
    public class WheelInterface
    {
        // The held native device, IntPtr.Zero when none is held.
        private IntPtr deviceWheel;

        public WheelInterface()
        {
            deviceWheel = IntPtr.Zero;
        }

        // Keeps the first wheel base whose product id is pid, or the first of
        // any product id when pid is 0; every other device built on the way
        // is given back at once, and devices after the kept one are not
        // built. Answers whether a wheel base is held afterwards.
        public bool Connect(int pid)
        {
            Release();
            deviceWheel = IntPtr.Zero;

            byte[] info = new byte[NativeMethods.DeviceInfoSize];
            for (int index = 0; ; ++index)
            {
                IntPtr device;
                NativeMethods.FSHostDeviceEnumerate(index, out device);
                if (device == IntPtr.Zero)
                    break;

                Array.Clear(info, 0, info.Length);
                NativeMethods.FSHostDeviceInfoGet(device, info, (uint)info.Length);
                ushort productId = BitConverter.ToUInt16(info, NativeMethods.OffsetProductId);
                int deviceType = BitConverter.ToInt32(info, NativeMethods.OffsetDeviceType);
                int baseType = BitConverter.ToInt32(info, NativeMethods.OffsetBaseType);

                if (baseType < 13 && deviceType == NativeMethods.DeviceTypeWheelBase &&
                    (pid == 0 || productId == pid))
                {
                    deviceWheel = device;
                    break;
                }
                NativeMethods.FSHostDeviceRelease(device);
            }

            bool held = deviceWheel != IntPtr.Zero;
            GC.KeepAlive(this);
            return held;
        }

        // Gives the held device back; does nothing when none is held.
        public void Release()
        {
            if (deviceWheel != IntPtr.Zero)
            {
                NativeMethods.FSHostDeviceRelease(deviceWheel);
                deviceWheel = IntPtr.Zero;
            }
            GC.KeepAlive(this);
        }

        // A new record: Detected false when no wheel base is held. A held
        // base that cannot say reads as product id 0 and steering wheel 0.
        public DeviceInfo GetDeviceInfo()
        {
            DeviceInfo result = new DeviceInfo();
            if (deviceWheel != IntPtr.Zero)
            {
                byte[] info = new byte[NativeMethods.DeviceInfoSize];
                NativeMethods.FSHostDeviceInfoGet(deviceWheel, info, (uint)info.Length);
                result.ProductId = BitConverter.ToUInt16(info, NativeMethods.OffsetProductId);
                result.SteeringWheelType = (M_FS_WHEEL_SWTYPE)BitConverter.ToInt32(
                    info, NativeMethods.OffsetSteeringWheelType);
                result.Detected = true;
            }
            GC.KeepAlive(this);
            return result;
        }
    }
}
