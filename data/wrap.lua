-- The default game: the boot script the engine runs from data/wrap.lua.
--
-- It shows the game's name, draws a few things that move, and answers keys:
--   Escape        quit
--   F12           reload the scripts (the state string below survives)
--   P             show or hide the performance bar
--   C             play a chime (data/chime.wav)
--   Print screen  save a screenshot into the configuration directory
--
-- The engine calls the global functions defined here (the entry points)
-- through generic_wrap, which turns any error into a message with an
-- annotated traceback before the engine's failure path takes over.

local function pack(...)
  return { n = select("#", ...), ... }
end

-- Calls f with the remaining arguments and returns its results; an error
-- becomes the error message followed by the annotated traceback.
function generic_wrap(f, ...)
  local args = pack(...)
  local results = pack(xpcall(function()
    return f(unpack(args, 1, args.n))
  end, function(message)
    return tostring(message) .. "\n" .. debugstack_annotated()
  end))
  if not results[1] then
    error(results[2], 0)
  end
  return unpack(results, 2, results.n)
end

local game = {
  time = 0,        -- milliseconds since this Lua state booted
  reloads = 0,     -- reloads survived, carried in the state string
  perfbar = false,
  last_shot = nil, -- path of the last screenshot, shown on screen
}

local title, status
local hints = {}   -- the key hints, one frame per line

local function set_status()
  if not status then return end
  local text = "Reloads: " .. game.reloads
  if game.last_shot then text = text .. "    Screenshot: " .. game.last_shot end
  status:SetText(text)
end

function wrap_init(platform, ...)
  print("wrap_init", platform, ...)
  if TextFrame_Make then
    title = TextFrame_Make(GetMidName())
    title:SetTextSize(0.08)
    Text_SetColor(title, 1, 0.85, 0.3, 1)
    -- Two short lines: one line with every hint would be wider than the window.
    hints = {
      TextFrame_Make("Escape quits - F12 reloads - P performance bar"),
      TextFrame_Make("C plays a chime - Print screen saves a picture"),
    }
    status = TextFrame_Make("")
    for _, frame in ipairs({ hints[1], hints[2], status }) do
      frame:SetTextSize(0.025)
      Text_SetColor(frame, 0.8, 0.85, 1, 1)
    end
  end
  set_status()
end

-- The state handed across a reload.
function fuckshit()
  return "reloads=" .. game.reloads
end

function de_fuckshit(token)
  game.reloads = (tonumber(string.match(token, "reloads=(%d+)")) or 0) + 1
  print("reloaded; state was", token)
  set_status()
end

function UI_Loop(dt)
  game.time = game.time + dt
end

function gcstep()
  collectgarbage("step", 1)
end

function UI_Key(name, character, event)
  if event ~= "press" and event ~= "press_double" then return end
  if name == "escape" then
    TriggerExit()
  elseif name == "p" then
    game.perfbar = not game.perfbar
    Perfbar_Set(game.perfbar)
  elseif name == "c" then
    PlaySound_Core("chime", 0.8)
  elseif name == "printscreen" then
    MakeConfigDirectory()
    local path = GetConfigDirectory() .. "screenshot-" .. os.time() .. ".png"
    if ScreenshotTo(path) then
      game.last_shot = path
      print("screenshot saved to", path)
    else
      print("screenshot failed:", path)
    end
    set_status()
  end
end

-- Places a text frame centred on (x, y) and draws it.
local function draw_text(frame, x, y)
  local w, h = GetScreenX(), GetScreenY()
  frame:UpdateSize(w, h)
  frame:SetPosition(math.floor(x - frame:GetWidth() / 2), math.floor(y - frame:GetHeight() / 2),
                    0, 0, w - 1, h - 1)
  frame:Render()
end

-- A dark background and a ring of squares circling the middle of the
-- screen, drawn with gl.
local function draw_ring(t)
  local w, h = GetScreenX(), GetScreenY()
  SetNoTexture()
  gl.Begin("QUADS")
  gl.Color(0.05, 0.07, 0.15)
  gl.Vertex(0, 0)
  gl.Vertex(w, 0)
  gl.Color(0.1, 0.05, 0.2)
  gl.Vertex(w, h)
  gl.Vertex(0, h)
  for i = 0, 11 do
    local angle = t / 1500 + i * math.pi / 6
    local x = w / 2 + math.cos(angle) * h * 0.3
    local y = h / 2 + math.sin(angle) * h * 0.3
    local s = 12 + 6 * math.sin(t / 400 + i)
    gl.Color(0.3 + 0.05 * i, 0.5, 1 - 0.05 * i)
    gl.Vertex(x - s, y - s)
    gl.Vertex(x + s, y - s)
    gl.Vertex(x + s, y + s)
    gl.Vertex(x - s, y + s)
  end
  gl.End()
end

function render()
  local w, h = GetScreenX(), GetScreenY()
  if gl then
    draw_ring(game.time)
  end
  if title then
    local bob = math.sin(game.time / 600) * h * 0.02
    draw_text(title, w / 2, h / 2 + bob)
    draw_text(hints[1], w / 2, h * 0.84)
    draw_text(hints[2], w / 2, h * 0.88)
    draw_text(status, w / 2, h * 0.94)
  end
  -- Until the engine can draw text or gl, show its test pattern instead.
  return not gl and not title
end
