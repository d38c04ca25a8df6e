-- Mill Ball: a small physics game for Quorvex.
--
-- Drag a ball with the mouse (a mouse joint) into the green-edged goal box
-- at the top right (a sensor: the contact listener scores it). Space lifts
-- the flipper (a revolute joint with a motor and limits), K kicks every ball
-- upwards (an impulse), the round bumpers bounce (restitution 1) and click.
-- P saves a picture (mill_ball.png), Escape quits.
--
-- Run it from this directory: ../../build/quorvex

local world, ground, flipper, flip
local balls = {}           -- body -> true
local goal_fixture
local drag                 -- the MouseJoint while a ball is dragged
local score, bumps = 0, 0
local scored = {}          -- balls that reached the goal during the last step
local status               -- the text frame at the top
local scale, origin_x, origin_y = 40, 0, 0

local SHELF = b2.Vec2(-6, 4.2)  -- where new balls appear, resting on the shelf
local BALL_RADIUS = 0.35

function generic_wrap(f, ...) return f(...) end

-- Metres (x right, y up, the origin mid-floor) and window pixels.
local function update_view()
  local w, h = GetScreenX(), GetScreenY()
  scale = math.min(w / 20, h / 15)
  origin_x, origin_y = w / 2, h - scale * 0.5
end
local function to_pixels(x, y) return origin_x + x * scale, origin_y - y * scale end
local function to_world(px, py) return b2.Vec2((px - origin_x) / scale, (origin_y - py) / scale) end

local function static_box(hw, hh, x, y, angle, restitution)
  local body = world:CreateBody(b2.BodyDef())
  local shape = b2.PolygonShape() shape:SetAsBox(hw, hh, b2.Vec2(x, y), angle or 0)
  local fd = b2.FixtureDef() fd.shape = shape fd.friction = 0.5 fd.restitution = restitution or 0.2
  body:CreateFixture(fd)
  return body
end

local function spawn_ball()
  local def = b2.BodyDef()
  def.type = b2.BodyDef.dynamicBody
  def.position = b2.Vec2(SHELF.x, SHELF.y + BALL_RADIUS)
  def.bullet = true
  local body = world:CreateBody(def)
  local circle = b2.CircleShape() circle.m_radius = BALL_RADIUS
  local fd = b2.FixtureDef()
  fd.shape = circle fd.density = 1 fd.friction = 0.3 fd.restitution = 0.7
  body:CreateFixture(fd).userdata = "ball"
  body.userdata = "ball"
  balls[body] = true
  return body
end

-- Which of the contact's fixtures is tagged `tag`, and the other one.
local function tagged(contact, tag)
  local a, b = contact:GetFixtureA(), contact:GetFixtureB()
  if a.userdata == tag then return a, b end
  if b.userdata == tag then return b, a end
end

local listener = {
  BeginContact = function(contact)
    local _, other = tagged(contact, "goal")
    if other and other.userdata == "ball" then
      scored[other:GetBody()] = true   -- destroyed after the step: the world is locked now
      return
    end
    local bumper, ball = tagged(contact, "bumper")
    if bumper and ball.userdata == "ball" then
      bumps = bumps + 1
      PlaySound_Core("bump", 0.4)
    end
  end,
}

function wrap_init()
  update_view()
  world = b2.World(b2.Vec2(0, -10), true)
  world:SetContactListener(listener)

  -- The box: floor, walls, the shelf new balls rest on.
  ground = static_box(10, 0.5, 0, -0.5)
  static_box(0.5, 8, -10.5, 7.5)
  static_box(0.5, 8, 10.5, 7.5)
  static_box(1.5, 0.2, SHELF.x, SHELF.y - 0.2)

  -- Two bumpers that give back all the speed they get.
  for _, p in ipairs({{-2, 7}, {2.5, 5.5}}) do
    local body = world:CreateBody(b2.BodyDef())
    local circle = b2.CircleShape() circle.m_radius = 0.6 circle.m_p = b2.Vec2(p[1], p[2])
    local fd = b2.FixtureDef() fd.shape = circle fd.restitution = 1
    body:CreateFixture(fd).userdata = "bumper"
  end

  -- The goal: a sensor box (it reports contacts, nothing bounces off it),
  -- on a ledge at the top right.
  static_box(1.4, 0.15, 7, 9.3)
  local goal = world:CreateBody(b2.BodyDef())
  local box = b2.PolygonShape() box:SetAsBox(1.2, 0.8, b2.Vec2(7, 10.3), 0)
  local fd = b2.FixtureDef() fd.shape = box fd.isSensor = true
  goal_fixture = goal:CreateFixture(fd)
  goal_fixture.userdata = "goal"

  -- The flipper: a plank on a revolute joint at its left end, its motor
  -- pressing it down against the lower limit until Space turns it up.
  local def = b2.BodyDef()
  def.type = b2.BodyDef.dynamicBody
  def.position = b2.Vec2(2, 1.5)
  flipper = world:CreateBody(def)
  local plank = b2.PolygonShape() plank:SetAsBox(2, 0.15)
  flipper:CreateFixture(plank, 2)
  local jd = b2.RevoluteJointDef()
  jd:Initialize(ground, flipper, b2.Vec2(0, 1.5))
  jd.enableLimit = true jd.lowerAngle = -0.35 jd.upperAngle = 0.6
  jd.enableMotor = true jd.motorSpeed = -4 jd.maxMotorTorque = 2000
  flip = world:CreateJoint(jd)

  spawn_ball()

  status = TextFrame_Make("")
  status:SetTextSize(0.025)
  Text_SetColor(status, 1, 1, 0.6, 1)
  local gx, gy = to_pixels(7, 10.3)
  local bx, by = to_pixels(SHELF.x, SHELF.y + BALL_RADIUS)
  print("ready", math.floor(bx), math.floor(by), math.floor(gx), math.floor(gy))
end

local function remove_scored()
  for body in pairs(scored) do
    if balls[body] then
      balls[body] = nil
      world:DestroyBody(body)     -- clears the mouse joint's handle when it held this ball
      score = score + 1
      print("score", score)
      PlaySound_Core("goal", 0.8)
      spawn_ball()
    end
  end
  scored = {}
  if drag and tostring(drag):find(" 0%]$") then drag = nil end
end

local pending = 0
function UI_Loop(ms)
  update_view()
  if drag then drag:SetTarget(to_world(GetMouseX(), GetMouseY())) end
  pending = math.min(pending + ms / 1000, 0.1)
  while pending >= 1 / 60 do
    world:Step(1 / 60, 8, 3)
    remove_scored()
    pending = pending - 1 / 60
  end
  -- A ball that leaves the box (pushed through a wall by a wild drag) comes back.
  for body in pairs(balls) do
    local p = body.position
    if math.abs(p.x) > 12 or p.y < -2 or p.y > 30 then
      balls[body] = nil
      if drag then world:DestroyJoint(drag) drag = nil end
      world:DestroyBody(body)
      spawn_ball()
      break
    end
  end
end

local function ball_at(point)
  local found
  local d = b2.Vec2(0.01, 0.01)
  world:QueryAABB(b2.Vec2(point.x - d.x, point.y - d.y), b2.Vec2(point.x + d.x, point.y + d.y),
                  function(fixture)
                    if fixture.userdata == "ball" and fixture:TestPoint(point) then
                      found = fixture:GetBody()
                      return false
                    end
                    return true
                  end)
  return found
end

function UI_Key(name, char, event)
  local pressed = event == "press" or event == "press_double"
  if name == "escape" and pressed then
    TriggerExit()
  elseif name == "space" and (pressed or event == "release") then
    flip:SetMotorSpeed(pressed and 8 or -4)
  elseif name == "k" and pressed then
    for body in pairs(balls) do
      body:ApplyLinearImpulseToCenter(b2.Vec2(0, 7 * body.mass))
    end
  elseif name == "p" and pressed then
    print("picture", ScreenshotTo("mill_ball.png"))
  elseif name == "mouse_left" and pressed and not drag then
    local point = to_world(GetMouseX(), GetMouseY())
    local body = ball_at(point)
    if body then
      local md = b2.MouseJointDef()
      md.bodyA = ground
      md.bodyB = body
      md.target = point
      md.maxForce = 200 * body.mass
      md.stiffness, md.damping = b2.LinearStiffness(6, 0.9, ground, body)
      drag = world:CreateJoint(md)
    end
  elseif name == "mouse_left" and event == "release" and drag then
    world:DestroyJoint(drag)
    drag = nil
  end
end

function render()
  gl.ClearColor(0.06, 0.07, 0.1, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  world:DrawDebug(scale, origin_x, origin_y, true)
  local w, h = GetScreenX(), GetScreenY()
  status:SetText(string.format("Score %d   bumps %d   -   drag a ball into the box   Space flips   "
                               .. "K kicks   Esc quits", score, bumps))
  status:UpdateSize(w, h)
  status:SetPosition(10, 8, 0, 0, w - 1, h - 1)
  status:Render()
end

function gcstep() collectgarbage("step", 1) end

function fuckshit() end
