# Sourced by the screenshot scripts: starts "$program" on a virtual display
# of its own, stops both when the script ends, and defines shot NAME, which
# writes the whole screen to "$out/NAME.png" and prints its path.
display=:$((50 + RANDOM % 40))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp &
xvfb=$!
app=
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
"$program" &
app=$!
sleep 2

shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
