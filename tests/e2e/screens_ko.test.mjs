// The main screens in Korean, light and dark.
import { tour } from "./screen_tour.mjs";

tour("ko");
