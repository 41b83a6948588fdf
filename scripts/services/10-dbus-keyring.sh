# A private D-Bus session with an unlocked gnome-keyring: the Secret Service for secure storage.
export XDG_RUNTIME_DIR="$MEBRIX_TEST_RUNTIME/xdg"
export HOME_FOR_KEYRING="$MEBRIX_TEST_RUNTIME/home"
mkdir -p "$XDG_RUNTIME_DIR" "$HOME_FOR_KEYRING/.local/share/keyrings"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
on_exit "kill $DBUS_SESSION_BUS_PID"
# The keyring password only protects this throwaway test keyring.
eval "$(printf 'test\n' | HOME="$HOME_FOR_KEYRING" gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
keyring_pid=$(pgrep -n -f 'gnome-keyring-daemon --unlock' || true)
[ -n "$keyring_pid" ] && on_exit "kill $keyring_pid"
