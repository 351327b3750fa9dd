# Sourced: a real panel for screenshots, benchmarks and tests. start_xfce4_panel WORK SCREEN
# starts Xvfb, a private session bus, xfconfd, the Ayatana application indicator service and
# xfce4-panel with one panel along the top (a spacer, then the indicator plugin, which shows each
# StatusNotifierItem's icon and label), in a private HOME under WORK, and exports DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR. Its pids go to
# panel_pids; stop_xfce4_panel ends them.
# Needs: xvfb dbus xfce4-panel xfce4-indicator-plugin ayatana-indicator-application
panel_pids=()

start_xfce4_panel() {
  local work=$1 screen=${2:-900x480x24}
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>/dev/null &
  panel_pids+=($!)
  until [ -s "$work/display" ]; do sleep 0.05; done
  export DISPLAY=:$(cat "$work/display")
  mkdir -p "$work/home/.config/xfce4/xfconf/xfce-perchannel-xml" "$work/home/.config/Tiloma" \
    "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
  export NO_AT_BRIDGE=1
  cat >"$work/home/.config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'PANEL'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="indicator"/>
  </property>
</channel>
PANEL
  dbus-daemon --session --nofork --nopidfile --print-address=4 4>"$work/bus" 2>/dev/null &
  panel_pids+=($!)
  until [ -s "$work/bus" ]; do sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
  /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd >/dev/null 2>&1 &
  panel_pids+=($!)
  /usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service \
    >"$work/indicator-service.log" 2>&1 &
  panel_pids+=($!)
  xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
  panel_pids+=($!)
}

stop_xfce4_panel() {
  local pid _
  # The panel's plugins run in processes of their own (wrapper-2.0), its children.
  for pid in "${panel_pids[@]}"; do pkill -TERM -P "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; done
  # What does not end within 2 s is killed: the panel may not end on SIGTERM alone.
  for _ in $(seq 20); do
    for pid in "${panel_pids[@]}"; do kill -0 "$pid" 2>/dev/null && break; pid=; done
    [ -z "$pid" ] && break
    sleep 0.1
  done
  for pid in "${panel_pids[@]}"; do pkill -KILL -P "$pid" 2>/dev/null; kill -KILL "$pid" 2>/dev/null; done
  for pid in "${panel_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  panel_pids=()
}

# True once the panel's StatusNotifier host is there to take items.
panel_ready() {
  gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
    --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

# One line per item the panel shows, in the panel's order: "indicator id<TAB>label".
panel_items() {
  gdbus call --session --dest org.ayatana.indicator.application \
    --object-path /org/ayatana/indicator/application/service \
    --method org.ayatana.indicator.application.service.GetApplications 2>/dev/null |
    grep -o "'[^']*', '[^']*', '[^']*', 'com\.vek\.Tiloma[^']*'" |
    sed -E "s/^'([^']*)', '[^']*', '[^']*', '([^']*)'$/\2\t\1/"
}
