-- Counts mpv's own dropped pictures (by the video output and by the decoder) in the first
-- seconds after the start and after one seek, for run-bench.py. Options (--script-opts):
-- drops-window (media seconds watched), drops-seek (seconds to seek to), drops-speed.
local opts = { window = 3, seek = 30, speed = 1 }
require("mp.options").read_options(opts, "drops")

local function dropped()
    return (mp.get_property_number("frame-drop-count", 0) or 0)
        + (mp.get_property_number("decoder-frame-drop-count", 0) or 0)
end

local phase = "start"
local base = 0
mp.register_event("playback-restart", function()
    if phase == "start" then
        phase = "starting"
        mp.add_timeout(opts.window / opts.speed, function()
            io.stdout:write(string.format("mpv_dropped_after_start %d\n", dropped()))
            base = dropped()
            phase = "seek"
            mp.commandv("seek", tostring(opts.seek), "absolute+keyframes")
        end)
    elseif phase == "seek" then
        phase = "seeking"
        mp.add_timeout(opts.window / opts.speed, function()
            io.stdout:write(string.format("mpv_dropped_after_seek %d\n", dropped() - base))
            io.stdout:flush()
            mp.command("quit")
        end)
    end
end)

-- The whole run's count, when the run ends by its own length.
mp.register_event("shutdown", function()
    io.stdout:write(string.format("mpv_dropped_total %d\n", dropped()))
    io.stdout:flush()
end)
