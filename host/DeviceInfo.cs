namespace VorazovEzorire
{
    // What the host learns of the wheel base held: whether there is one, its
    // USB product id and the steering wheel mounted on it.
    public class DeviceInfo
    {
        public bool Detected;
        public ushort ProductId;
        public M_FS_WHEEL_SWTYPE SteeringWheelType;
    }
}
