// The script faces of the cameras.
//
// Every Camera has a script object: a table with the camera tag holding the
// methods setTargetMatrix, getCurrentCamera, getFOV, cutTo and moveTo, the
// matrix reference camera_matrix over the camera's matrix copy and the camera
// itself in `user_data`. The first camera's object is also the globals
// `Screen` and `camera`. The user type C ("GCAM_SCREEN") pushes a camera as
// its object and reads one back from such a table.
//
// The library CameraAnim gives scripts camera path animations as tagged user
// values, freed when they are collected.
#pragma once

#include "world/camera/camera.h"

// Registers the camera tag, the user type C, the CameraAnim tag and library,
// once per script state. Takes the script lock.
void CAM_scriptInit();
// Builds the camera's object (and, when no camera exists yet, the globals
// `Screen` and `camera`); nothing without a script state.
void CAM_newScriptObject(Camera* camera);
// Releases the object; the table stops naming the camera.
void CAM_freeScriptObject(Camera* camera);
// The view of a target through its script method "updateCam" (results
// position, look-at point, field of view and roll): the field of view
// (CAM_DEFAULT_FOV when not given), the roll (0 when not given), and the
// position and look-at point when given. Nothing is written when the call
// fails.
void CAM_scriptView(CameraTarget* target, Camera* camera, CameraView* out);
