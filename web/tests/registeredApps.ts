// Every vitest file runs against the registry as the entry fills it.
import { composeDesktop } from '../composition';

composeDesktop();
