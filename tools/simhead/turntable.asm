# VANTORmodular assembly description of the turntable that "simhead --table" plays
# (headdescription.h, kTurntableDescription): the control module on bus id 0, whose relay 0
# pre-triggers and relay 1 releases the camera, and the table's drive on bus id 1. No vertical
# drive. The head control library reads it as kelvarhead.asm (or <edition>.asm) from the user's
# Documents/VANTORmodular folder; tests that drive the simulated table through the library put it
# there.
name = "VANTOR turntable"
busIdHorizontal = 1
busIdVertical = -1
busIdControl = 0
busIdSupply = 0
busIdTrigger = 0
relayTrigger = 1
busIdPreTrigger = 0
relayPreTrigger = 0
