# VANTORmodular assembly description: the head that the simulated head
# "drive on 1, drive on 2, control module on 5" stands for.
name = "Kelvar head"
deviceType = 1

# Bus ids of the modules; -1 = the head has none.
busIdHorizontal = 1
busIdVertical = 2
busIdHorizontal2 = -1
busIdZoom = -1
busIdLaser = -1
busIdAperture = -1
busIdFocus = -1
busIdControl = 5
busIdSupply = 5
busIdSlideX = -1
busIdSlideY = -1
busIdSlideZ = -1

# Camera release through the control module's relays.
busIdTrigger = 5
relayTrigger = 1
busIdPreTrigger = 5
relayPreTrigger = 0

# Laser distance meter and pointer geometry (unused without a laser).
laserOffset = 0
laserScale = 1
pointerOrientationH = 0
pointerOrientationV = 0
pointerOffsetLateral = 0
pointerOffsetVertical = 0
pointerOffsetRadial = 0
pointerDistanceDivisor = 1

# Calibration of the horizontal drive (4000 steps per round): steps per round
# minus nominal steps, steps per round minus actual steps. This gear is exact,
# so the table maps every position onto itself.
calibration 1 {
    0     0
    1000  1000
    2000  2000
    3000  3000
}

# Iris values of f-numbers (for a head with an iris module).
fstops {
    2.8   28
    4     40
    5.6   56
    8     80
    11    110
    16    160
}
