// Start-up script, built on its own as a classic script and run by the HTML
// while the desktop's modules are still being fetched: creating the WebGL
// context loads the graphics driver, which takes tens of milliseconds (far
// more on a busy machine) that would otherwise come after the modules and
// before the first render. Only "auto" needs the answer.
import { readReduceEffects } from './reducedEffects';
import { probeWebGl } from './webglProbe';

if (readReduceEffects() === 'auto') window.__orlindeWebGlProbe = probeWebGl();
