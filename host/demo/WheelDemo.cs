// The main job from a .NET host: connect to a wheel base, print its product
// id and steering wheel, and release it.
//
//   mono raduvid-demo.exe [--rig RIG.json] [--pid PRODUCT_ID]
//
// Without --rig it uses what the library is set to use: a simulated rig
// named by RADUVID_SIMULATION ("default" for the built-in one), else the
// hardware.
using System;
using System.Globalization;
using System.Runtime.InteropServices;
using System.Text;
using VorazovEzorire;

internal static class WheelDemo
{
    private const int NameSize = 1536;

    [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
    private static extern int FSHostSteeringWheelNameGet(int steeringWheelType, int buttonModule,
                                                         [Out] byte[] name, uint nameSize);

    [DllImport("raduvid", CallingConvention = CallingConvention.Cdecl)]
    private static extern int FSHostSimulationInstallFile(byte[] rigPath, [Out] byte[] error,
                                                          uint errorSize);

    private static string TextOf(byte[] text)
    {
        int length = Array.IndexOf(text, (byte)0);
        return Encoding.UTF8.GetString(text, 0, length < 0 ? text.Length : length);
    }

    private static string SteeringWheelName(M_FS_WHEEL_SWTYPE type)
    {
        byte[] name = new byte[NameSize];
        if (FSHostSteeringWheelNameGet((int)type, 0, name, (uint)name.Length) != 0)
            return "(no name)";
        return TextOf(name);
    }

    private static int Usage(string message)
    {
        Console.Error.WriteLine("raduvid-demo: " + message);
        Console.Error.WriteLine("usage: raduvid-demo [--rig RIG.json] [--pid PRODUCT_ID]");
        return 2;
    }

    private static bool ProductIdParse(string text, out int pid)
    {
        if (text.StartsWith("0x", StringComparison.OrdinalIgnoreCase))
            return int.TryParse(text.Substring(2), NumberStyles.HexNumber,
                                CultureInfo.InvariantCulture, out pid);
        return int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out pid);
    }

    private static int Main(string[] args)
    {
        string rig = null;
        int pid = 0;
        for (int i = 0; i < args.Length; ++i)
        {
            if (args[i] == "--rig" && i + 1 < args.Length)
                rig = args[++i];
            else if (args[i] == "--pid" && i + 1 < args.Length)
            {
                if (!ProductIdParse(args[++i], out pid) || pid < 0 || pid > 0xFFFF)
                    return Usage("not a product id: " + args[i]);
            }
            else
                return Usage("unknown argument: " + args[i]);
        }

        if (rig != null)
        {
            byte[] error = new byte[512];
            // The library takes UTF-8 text on every platform.
            byte[] path = Encoding.UTF8.GetBytes(rig + "\0");
            if (FSHostSimulationInstallFile(path, error, (uint)error.Length) != 0)
            {
                Console.Error.WriteLine("raduvid-demo: cannot load rig: " + TextOf(error));
                return 2;
            }
        }

        WheelInterface wheel = new WheelInterface();
        if (!wheel.Connect(pid))
        {
            Console.WriteLine(pid == 0 ? "No Raduvid wheel base found."
                                       : string.Format("No Raduvid wheel base 0x{0:X4} found.", pid));
            return 1;
        }

        DeviceInfo info = wheel.GetDeviceInfo();
        M_FS_WHEEL_SWTYPE steeringWheel = info.SteeringWheelType;
        string member = Enum.IsDefined(typeof(M_FS_WHEEL_SWTYPE), steeringWheel)
                            ? steeringWheel.ToString() : "unnamed";
        Console.WriteLine("Wheel base: product id 0x{0:X4}", info.ProductId);
        Console.WriteLine("Steering wheel: {0} ({1}) {2}", (int)steeringWheel, member,
                          SteeringWheelName(steeringWheel));
        wheel.Release();
        Console.WriteLine("Wheel base released.");
        return 0;
    }
}
