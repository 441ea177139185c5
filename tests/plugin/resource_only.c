/* A DLL that only carries the module's version resource, built in each
   kind (test and production) whatever kind this build is. */
int resource_only_dll;
