using System.Reflection;

[assembly: AssemblyTitle("Quorvel.VorazovEzorire")]
[assembly: AssemblyDescription("Finds a Raduvid wheel base and reads its product id and steering wheel")]
[assembly: AssemblyVersion("3.3.0.0")]
