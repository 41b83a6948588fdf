# A PulseAudio server with two null sinks ("speakers", "micfeed") and remapped sources over their
# monitors ("speakers_monitor", "mic"): tests play into micfeed to feed the fake microphone.
export PULSE_RUNTIME_PATH="$MEBRIX_TEST_RUNTIME/pulse"
mkdir -p "$PULSE_RUNTIME_PATH"
export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
pulseaudio --daemonize=yes -n --exit-idle-time=-1 --disallow-exit --use-pid-file=yes \
  -L "module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
  -L "module-null-sink sink_name=speakers sink_properties=device.description=Speakers" \
  -L "module-null-sink sink_name=micfeed sink_properties=device.description=MicFeed" \
  -L "module-remap-source source_name=mic master=micfeed.monitor source_properties=device.description=TestMicrophone" \
  -L "module-remap-source source_name=speakers_monitor master=speakers.monitor" \
  >/dev/null 2>&1
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink speakers >/dev/null 2>&1
pactl set-default-source mic >/dev/null 2>&1
on_exit "pulseaudio --kill"
