#pragma once
// The bot's tuning in one place: the distances (metres), times (game seconds unless said) and weights
// its plans and hands use, each with the reason for its value. The novice's limits are options
// (NoviceLimits), not tuning.
namespace game::bot {

struct Tuning {
    // The front end, at the pace of a person (real time: ads and downloads set the pace there).
    static constexpr double tapEvery = 0.5;      // between two taps, as a finger does
    static constexpr double frontEndPause = 1.0; // a screen is looked at this long before its button
    static constexpr double afterEnd = 3.0;      // on the end panel before the next-level tap
    static constexpr double levelSettle = 0.05;  // the game scene's first frame has run: read the level

    // Fighting.
    static constexpr float engageRange = 22.0f; // zombies further off are left to come (the gun's sure range)
    static constexpr double engagedGrace = 0.4; // stays on a foe this long out of the line of fire (a
                                                // crowd passing between) before picking another
    static constexpr float aimWithinRadius = 0.8f; // of the foe's half width: a shot inside it hits
    static constexpr float nearestAim = 0.5f;      // distance the aim tolerance is figured from at least

    // Too close for the gun (it fires from the muzzle, ahead of the soldier).
    static constexpr float tooClose = 2.8f;          // a zombie nearer than this cannot be shot: back off
    static constexpr float crowdRadius = 5.0f;       // zombies within this count as a crowd round him
    static constexpr int crowdSize = 3;              // this many in the crowd: back off too
    static constexpr double backOffFor = 0.8;        // seconds of running once it started
    static constexpr float clearAgain = 3.5f;        // running stops once the nearest is this far
    static constexpr float struckWithin = 1.5f;      // a zombie this close strikes: no time for a target
    static constexpr float closeTargetRange = 15.0f; // a hunt's target this close is worth a shot first

    // Getting away: the best of a ring of points round the soldier.
    static constexpr double refugeFor = 1.5;       // the chosen point is kept this long (no dithering)
    static constexpr float refugeReached = 2.0f;   // then a new one is chosen
    static constexpr float refugeArrive = 1.0f;    // close enough to it
    static constexpr int ringPoints = 24;          // 15 degrees apart
    static constexpr float ringRadius = 12.0f;     // a few seconds of running
    static constexpr float beyondRadius = 24.0f;   // room to run on past the point (no corner traps)
    static constexpr float pathSnap = 3.0f;        // a ring point off the mesh is snapped this far
    static constexpr float beyondSlack = 3.0f;     // the path beyond may end this short of its aim
    static constexpr float cornerPenalty = 4.0f;   // score lost by a point without room beyond
    static constexpr float zombieHorizon = 60.0f;  // zombies further off do not count in a score
    static constexpr float midpointWeight = 1.2f;  // the way there matters a little more than the point
    static constexpr float deadlyRadius = 6.0f;    // places that kill are kept this far away
    static constexpr float deadlyPenalty = 50.0f;  // a score no distance from zombies makes up for
    static constexpr float turnCost = 45.0f;       // degrees of turning that cost one metre of score
    static constexpr float towardWeight = 0.35f;   // metres gained on the objective, per metre of score
    static constexpr float dangerPenalty = 100.0f; // inside the danger zone (the bomb's blast)...
    static constexpr float dangerPerMetre = 10.0f; // ...and more the deeper in

    // Missions.
    static constexpr float bombClear = 20.0f;     // from the bomb spot counts as safe (the blast: 8)
    static constexpr float tutorialRange = 12.0f; // zombies shot while a tutorial step is worked
    static constexpr float carRange = 6.0f;       // on the way to the car only zombies in the way
    static constexpr float sniperStrike = 5.0f;   // a sniper fights zombies only when about to strike
    static constexpr float bombRange = 8.0f;      // on the bomb run only zombies in the way
    static constexpr float huntZombies = 8.0f;    // a hunt fights zombies this close first...
    static constexpr float clockZombies = 7.0f;   // ...a clock mission these
    static constexpr float huntTargets = 80.0f;   // a hunt's targets in sight, anywhere in the level
    static constexpr float huntFallback = 15.0f;  // no target in sight: the zombies near
    static constexpr float onTheSpot = 0.2f;      // walking into a finish point or the car
    static constexpr float onTheMark = 0.3f;      // the bomb spot, a place wired to the mission
    static constexpr float targetApproach = 4.0f; // a hunt walks this near a target out of sight
    static constexpr float zombieApproach = 2.5f; // and this near a zombie it goes after

    // The tutorial: a control counts from its first use from rest.
    static constexpr double drillCycle = 3.0;    // a step's control is used again this often
    static constexpr double drillFrom = 0.2;     // rest this long in each cycle, then use it...
    static constexpr double drillUntil = 1.0;    // ...until this far into the cycle
    static constexpr double panelTapAt = 0.8;    // a panel without a cue: its button after this
    static constexpr float drillReach = 6.0f;    // the point walked to or turned to in a drill
    static constexpr float drillTargets = 40.0f; // practice targets shot anywhere in the yard

    // Looking for something to do (the novice).
    static constexpr float lookRound = 360.0f; // degrees turned before walking on
    static constexpr float lookAhead = 10.0f;  // the point turned to while looking round
    static constexpr float wanderCone = 70.0f; // degrees off the start facing it walks into the level
    static constexpr float wanderDistance = 15.0f;
    static constexpr double wanderFor = 3.0;
    static constexpr float wanderArrive = 1.0f;

    // The hands (Pilot).
    static constexpr float walkCone = 35.0f;     // degrees off the path within which the soldier walks on
    static constexpr double replanEvery = 2.0;   // a path is planned afresh this often (zombies move)
    static constexpr float goalMoved = 1.5f;     // the goal may move this far before a new path
    static constexpr double stuckAfter = 1.5;    // no progress this long is being stuck
    static constexpr float progress = 0.3f;      // metres that count as progress
    static constexpr float meshSnap = 5.0f;      // a goal off the mesh is snapped this far
    static constexpr float cornerReached = 0.7f; // a path corner this near is passed
    static constexpr int unstickMin = 4;         // tenths of a second of turning away when stuck...
    static constexpr int unstickMax = 10;        // ...at most
    static constexpr float firstTurnStep = 2.0f; // degrees per frame assumed before one was seen
    static constexpr float turnSeen = 0.01f;     // degrees of turn that show the soldier turned
    static constexpr double fineAimAfter = 0.3;  // real seconds on a too-narrow target before slowing
    static constexpr float slowScale = 0.3f;     // the time scale of the slow key (the slower: 0.05)
    static constexpr float fineWindow = 1.5f;    // frames' turns from the mark within which aim is fine
    static constexpr float faceAhead = 5.0f;     // a twin-stick soldier faces this far along his walk
    static constexpr double aimHoldMin = 0.6;    // an unsteady hand's aim error holds this long at least...
    static constexpr double aimHoldMax = 1.4;    // ...and this long at most (then it is drawn afresh)
};

} // namespace game::bot
