// Simulated rigs for the tests, installed and inspected through the C entry
// points of the native library.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;
using NUnit.Framework;

namespace VorazovEzorire.Tests
{
    internal static class SimulatedRig
    {
        [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
        private static extern int FSHostSimulationInstallText(byte[] rigText, [Out] byte[] error,
                                                              uint errorSize);

        [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
        private static extern int FSHostDeviceHeldCountGet(out int count);

        [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
        private static extern int FSHostSimulationDeviceOpenCountGet(int device, out int count);

        [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
        private static extern int FSHostSimulationDeviceHandleCountGet(int device, out int count);

        // A wheel base with the driver package's values in its hardware key:
        // wheel type code 15 (a direct-drive base, which reports a steering
        // wheel), the base type code as given, and the steering wheel's code.
        internal static string WheelBase(int productId, int baseType, int rimType)
        {
            return "{\"productId\": \"0x" + productId.ToString("X4") + "\", \"hardwareKey\": {" +
                   "\"WheelType\": 15, \"BaseType\": " + baseType + ", \"RimType\": " + rimType +
                   ", \"FirmwareVersion\": 710, \"SystemConfig\": 0}}";
        }

        internal static string WheelBase(int productId)
        {
            return WheelBase(productId, 0, 20);
        }

        internal static string Pedals(int productId)
        {
            return "{\"productId\": \"0x" + productId.ToString("X4") + "\"}";
        }

        // Puts a rig of these devices (numbered from 0 in this order) in use.
        internal static void Install(params string[] devices)
        {
            string text = "{\"devices\": [" + string.Join(", ", devices) + "]}";
            byte[] error = new byte[512];
            int result = FSHostSimulationInstallText(Encoding.UTF8.GetBytes(text + "\0"), error,
                                                     (uint)error.Length);
            int length = Array.IndexOf(error, (byte)0);
            Assert.AreEqual(0, result, "rig not installed: " +
                            Encoding.UTF8.GetString(error, 0, length < 0 ? error.Length : length));
        }

        // Native devices held through the C entry points, by anyone.
        internal static int DevicesHeld()
        {
            int count;
            Assert.AreEqual(0, FSHostDeviceHeldCountGet(out count));
            return count;
        }

        // How often the device's HID collections were opened: 0 until the
        // library builds an object for it.
        internal static int Opens(int device)
        {
            int count;
            Assert.AreEqual(0, FSHostSimulationDeviceOpenCountGet(device, out count));
            return count;
        }

        // Handles open on the device's collections now: 0 once its object is
        // gone.
        internal static int HandlesOpen(int device)
        {
            int count;
            Assert.AreEqual(0, FSHostSimulationDeviceHandleCountGet(device, out count));
            return count;
        }
    }
}
