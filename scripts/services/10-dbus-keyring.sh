# A private D-Bus session with an unlocked gnome-keyring: the Secret Service for secure storage.
# Both daemons run in the foreground as children of this shell, so that clean-up can end exactly
# them (other test runs may have their own) and reap them (PID 1 here does not reap orphans).
export XDG_RUNTIME_DIR="$MEBRIX_TEST_RUNTIME/xdg"
keyring_home="$MEBRIX_TEST_RUNTIME/home"
mkdir -p "$XDG_RUNTIME_DIR" "$keyring_home/.local/share/keyrings"
chmod 700 "$XDG_RUNTIME_DIR"

secret_service_ready() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}

dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >/dev/null 2>&1 &
dbus_pid=$!
on_exit "kill $dbus_pid; wait $dbus_pid"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/bus" ] && break; sleep 0.1; done

# The keyring password only protects this throwaway test keyring; the first unlock creates the
# "login" collection, which becomes the default one. Its files stay inside the test runtime.
printf 'test\n' | HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/.local/share" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring_pid=$!
on_exit "kill $keyring_pid; wait $keyring_pid"
for _ in $(seq 50); do secret_service_ready && break; sleep 0.1; done

locked=$(gdbus call --session --dest org.freedesktop.secrets \
  --object-path /org/freedesktop/secrets/aliases/default \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null)
if [ "$locked" != "(<false>,)" ]; then
  echo "10-dbus-keyring.sh: no unlocked default Secret Service collection (${locked:-no answer})" >&2
fi
unset locked
