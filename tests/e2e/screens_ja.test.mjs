// The main screens in Japanese, light and dark.
import { tour } from "./screen_tour.mjs";

tour("ja");
