// The main screens in English, light and dark.
import { tour } from "./screen_tour.mjs";

tour("en");
